// The card lying on the simulated reader, as both faces of the reader serve it (the reader
// library and the serial frame reader): reader.ini is reread when a poll begins, and a card
// is found, selected and read once each time it is laid on; it is found again only after
// it has been taken off and laid on again.
#pragma once

#include "readersim/reader_config.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

// The security module's number, as the reader reports it.
constexpr unsigned char kSimulatedSamId[16] = {0x05, 0x00, 0x01, 0x00, 0x20, 0x25, 0x01, 0x01,
                                               0x00, 0x00, 0x00, 0x01, 0x12, 0x34, 0x56, 0x78};

// A card's stored files as the reader answers them.
struct StoredCard {
    std::string text;  // the whole 256-byte text block (a short file reads as zero-filled)
    std::string photo; // the compressed photo, at most 1024 bytes
};

class ReaderDeck {
public:
    // Rereads reader.ini and notices a card laid on or taken off since the last poll.
    void BeginPoll();
    // Rereads reader.ini alone (the baud-rate calls).
    void ReloadConfig() { m_config = LoadReaderConfig(); }
    const ReaderConfig& config() const { return m_config; }

    // A find: whether a card lies on the reader unread; a selection made before is dropped.
    bool Find();
    // Selects the card when one lies there unread.
    bool Select();
    // The selected card's files, which marks it read; nothing when no card is selected or
    // its files cannot be read.
    std::optional<StoredCard> Read();
    // The latest added address of the card lying on the reader once it has been selected in
    // this laying-on (its NAME.add file, empty when it has none); nothing before that.
    std::optional<std::string> LatestAddress() const;

private:
    void FindCardOnReader(std::string& card, std::string& layOnId);
    bool CardWaiting() const { return !m_card.empty() && !m_read; }

    ReaderConfig m_config;
    std::string m_card;    // name of the card on the reader, empty for none
    std::string m_layOnId; // tells one laying-on of a card from the next
    bool m_selected = false;
    bool m_read = false;   // this laying-on has been read
    int m_deckCycle = 0;   // the Cycle value the deck clock was started with
    std::chrono::steady_clock::time_point m_deckStart;
};
