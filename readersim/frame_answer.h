// What the simulated serial reader answers to one command frame, from the card on its
// reader (ReaderDeck) and reader.ini: a poll (status, module number, find) rereads
// reader.ini first; an injected result (SamResult, FindResult, SelectResult, ReadResult,
// AddressResult) is the answer's status and nothing else is done.
#pragma once

#include "readersim/reader_deck.h"
#include "platform/reader_frame.h"

#include <optional>
#include <span>

struct FrameAnswer {
    ReaderReply reply;
    std::optional<unsigned> newRate; // a rate command: the rate the reader listens at after answering
    bool cardRead = false;           // the answer of a read of text and photo
};

// The answer to a frame whose checksum holds (payload: the bytes between LEN and CHK).
FrameAnswer AnswerCommand(ReaderDeck& deck, std::span<const uint8_t> payload);

// The answer to a frame whose checksum fails.
FrameAnswer AnswerBadChecksum();
