// A working directory with a reader-sim/ folder for one test: reader.ini text and
// stored cards made from the demo people.
#pragma once

#include "readersim/card_writer.h"
#include "readersim/demo_deck.h"
#include "temp_dir.h"

#include <QString>
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <string>

class SimFolder {
public:
    SimFolder() : m_dir(true) {}

    void WriteIni(const std::string& text)
    {
        std::filesystem::create_directories(m_dir.path() / "reader-sim");
        std::ofstream(m_dir.path() / "reader-sim" / "reader.ini", std::ios::binary) << "[Reader]\r\n" << text;
    }

    // Stores demo person number index (0-based) as the card cardName.
    void AddCard(const std::string& cardName, int index)
    {
        std::filesystem::create_directories(CardsDir());
        const DemoCard card = DemoDeck().at(size_t(index));
        const QString base = QString::fromStdString((CardsDir() / cardName).string());
        ASSERT_EQ(WriteCard(base, card.fields, DrawPortrait(card.portrait)), "");
    }

    std::string CardFile(const std::string& cardName, const std::string& extension) const
    {
        std::ifstream in(CardsDir() / (cardName + "." + extension), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::filesystem::path CardsDir() const { return m_dir.path() / "reader-sim" / "cards"; }
    const TempDir& dir() const { return m_dir; }

private:
    TempDir m_dir;
};
