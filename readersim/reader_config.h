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

// How the serial reader answers a command.
enum class SerialAnswer {
    Normal,
    Silent,  // never answers
    Garbage, // answers random bytes as long as its frame would be
};

struct ReaderConfig {
    bool attached = true;     // Attached: 0 makes the reader absent on every port
    std::string card;         // Card: GBK name of the card lying on the reader, empty for none
    int cycleSeconds = 0;     // Cycle: above 0 the deck is laid on in turn, overriding Card
    uint32_t baud = kDefaultBaud; // Baud: the reader's serial rate
    // Injected results: when present, that call answers this code and does nothing else.
    std::optional<int> samResult;
    std::optional<int> findResult;
    std::optional<int> selectResult;
    std::optional<int> readResult;
    std::optional<int> addressResult; // the serial reader's added-address command
    std::optional<int> decodeResult;

    // The serial reader alone (readersim-serial):
    int answerDelayMs = 0;  // AnswerDelay: the reader's thinking time before each answer
    int noiseBytes = 0;     // Noise: stray bytes on the line before each answer
    SerialAnswer answer = SerialAnswer::Normal; // Answer: normal, silent or garbage
    bool unplugDuringRead = false; // Unplug=read: the plug is pulled halfway through a read's answer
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
