// The simulated reader's folder "reader-sim/" in the working directory: its settings
// file reader.ini (section [Reader]) and its stored cards cards/NAME.msg + cards/NAME.wlt.
// Nothing is cached; every load reads the file afresh.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

constexpr uint32_t kDefaultBaud = 115200;

struct ReaderConfig {
    bool attached = true;     // Attached: 0 makes the reader absent on every port
    std::string card;         // Card: GBK name of the card lying on the reader, empty for none
    int cycleSeconds = 0;     // Cycle: above 0 the deck is laid on in turn, overriding Card
    uint32_t baud = kDefaultBaud; // Baud: the reader's serial rate
    // Injected results: when present, that call answers this code and does nothing else.
    std::optional<int> samResult;
    std::optional<int> selectResult;
    std::optional<int> readResult;
    std::optional<int> decodeResult;
};

// A missing folder or file gives the defaults: an attached reader with no card.
ReaderConfig LoadReaderConfig();

// Writes the Baud value back to reader.ini, creating the folder when needed.
bool SaveReaderBaud(uint32_t baud);

// GBK path of a stored card's file ("msg" or "wlt"); empty when the name could leave
// the cards folder (contains a separator or is a dot name).
std::string CardFilePath(std::string_view cardName, std::string_view extension);

// The names of the stored cards that have a .msg file, in byte order.
std::vector<std::string> ListDeck();
