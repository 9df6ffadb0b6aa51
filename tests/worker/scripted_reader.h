// A card reader that answers from a script: each poll (SDT_GetSAMID) takes the next
// entry. When the script is used up it requests a stop and answers a busy reader, so the
// worker ends after that cycle's pause without touching the display. Every call is logged; a call made while the display lock is held is
// logged as such.
#pragma once

#include "tamsik/display_state.h"
#include "tamsik/read_cycle.h"
#include "event_log.h"
#include "platform/sdtapi.h"

#include <string>
#include <vector>

constexpr int kNoCard = 0x80;

struct ScriptedPoll {
    int open = kSdtSuccess;
    int sam = kSdtSuccess;
    int find = kNoCard;
    int select = kSdtSuccess;
    int read = kSdtSuccess;
    int decode = 1;
    std::string text;           // the card's text block as returned
    std::string photo = "WLT1"; // the compressed photo as returned
};

// A poll that finds a card with this text block whose reading and decoding succeed.
ScriptedPoll CardPoll(const std::string& text);

// A 256-byte card text block with the name and ID number filled in.
std::string MakeCardText(const char* nameUtf8, const char* idNumber);

// Installs the script; the log and display outlive the run. At the script's end the reader
// asks the worker's run flag, when given, to stop.
void LoadScript(std::vector<ScriptedPoll> script, EventLog* log, DisplayState* display, ReadRunState* run = nullptr);

const ReaderInterface& ScriptedReader();
