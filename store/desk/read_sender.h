// Sends the station's outbox to the server, oldest read first, many reads in one
// statement (several small files together). A file goes only once the server has stored
// its reads (or has them already), so a crash between the two sends them again and the
// server keeps each once.
#pragma once

#include "store/data/store_desk.h"

#include <chrono>
#include <functional>

class PgConnection;
class ReadOutbox;

struct SendOutcome {
    int sent = 0;             // reads the server now holds (new or already there)
    bool unreachable = false; // stopped because the server could not be reached
    StoreFailure failure;     // why, when it stopped
};

// Sends batch after batch until the outbox is empty, the time is up or yield() says
// something more urgent waits (one batch at least). A read the server refuses for its own data stays in the outbox folder as
// "<file>.refused" for a person to look at, as does a file that holds no reads one can
// make out; the reads around it go on.
SendOutcome SendOutbox(PgConnection& connection, const StoreDesk& desk, ReadOutbox& outbox,
                       std::chrono::steady_clock::time_point until, const std::function<bool()>& yield = {});
