// Small archives for the viewer's tests and benchmark: "persons.txt" written directly in
// its stored form (GBK, CR LF, card text and time stamp in struct encoding).
#pragma once

#include "platform/gbk.h"
#include "platform/gbk_qt.h"
#include "common/record/identity_record.h"
#include "platform/profile.h"
#include "platform/systime.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

struct FixtureCard {
    std::string name = "张三"; // UTF-8
    bool male = true;
    std::string idNumber = "110101199001011234";
    SystemTime time{2009, 3, 6, 7, 8, 5, 9, 0};
    bool hasTimeStamp = true;
    std::string latestAddress; // UTF-8; no "Address" key when empty
    std::string checks;        // the card checks the read raised, as the station archives them
    std::string address = "北京市东城区景山前街4号";
};

// The n-th card of a generated archive: ID number 1101011990 and n in eight digits,
// alternating sexes (odd n male), n seconds after 2009-03-07 08:00:00.
inline FixtureCard NumberedCard(int n)
{
    FixtureCard card;
    card.male = n % 2 == 1;
    char id[32];
    std::snprintf(id, sizeof id, "1101011990%08d", n);
    card.idNumber = id;
    card.time = SystemTime{2009, 3, 6, 7, uint16_t(8 + n / 3600 % 16), uint16_t(n / 60 % 60), uint16_t(n % 60), 0};
    return card;
}

// Writes UTF-8 text as UCS-2LE into the block at offset, padded with blanks to chars.
inline void PutCardText(std::string& block, size_t offset, size_t chars, const std::string& utf8)
{
    const std::u16string text = Ucs2FromUtf8(utf8);
    for (size_t i = 0; i < chars; ++i) {
        const char16_t c = i < text.size() ? text[i] : u' ';
        block[offset + 2 * i] = static_cast<char>(c & 0xFF);
        block[offset + 2 * i + 1] = static_cast<char>(c >> 8);
    }
}

inline std::string CardBlock(const FixtureCard& card)
{
    std::string block(kBaseMessageSize, '\0');
    PutCardText(block, 0, 15, card.name);
    PutCardText(block, 30, 1, card.male ? "1" : "2");
    PutCardText(block, 32, 2, "01");
    PutCardText(block, 36, 8, "19900101");
    PutCardText(block, 52, 35, card.address);
    PutCardText(block, 122, 18, card.idNumber);
    PutCardText(block, 158, 15, "北京市公安局东城分局");
    PutCardText(block, 188, 8, "20050101");
    PutCardText(block, 204, 8, "20250101");
    return block;
}

// Builds the file section by section; a section number left out is a gap.
class ArchiveText {
public:
    explicit ArchiveText(int counter) : m_text("[Summary]\r\ncounter=" + Slot(counter) + "\r\n") {}

    ArchiveText& Card(int n, const FixtureCard& card)
    {
        const std::string block = CardBlock(card);
        return Block(n, block, card);
    }

    // Slot n with a card text of its own (256 bytes) and the card's time stamp and address.
    ArchiveText& Block(int n, const std::string& block, const FixtureCard& card)
    {
        m_text += "[" + Slot(n) + "]\r\nInfo=" + EncodeProfileStruct(block.data(), kBaseMessageSize) + "\r\n";
        if (card.hasTimeStamp)
            m_text += "TimeStamp=" + EncodeProfileStruct(&card.time, sizeof card.time) + "\r\n";
        if (!card.latestAddress.empty())
            m_text += "Address=" + GbkFromUtf8(card.latestAddress) + "\r\n";
        if (!card.checks.empty())
            m_text += "Checks=" + card.checks + "\r\n";
        return *this;
    }

    void WriteTo(const std::string& path) const
    {
        std::ofstream(path, std::ios::binary) << m_text;
    }

    static std::string Slot(int n)
    {
        char name[16];
        std::snprintf(name, sizeof name, "%05d", n);
        return name;
    }

private:
    std::string m_text;
};
