// Sends the station's outbox to the server, oldest read first. A file goes only once the
// server has stored the read (or has it already), so a crash between the two sends it
// again and the server keeps it once.
#pragma once

#include "store_desk.h"

#include <string>

class PgConnection;

struct SendOutcome {
    int sent = 0;             // reads the server now holds (new or already there)
    bool unreachable = false; // stopped at a read because the server could not be reached
    StoreFailure failure;     // why, when it stopped
};

// A read the server refuses for its own data is renamed "<file>.refused" and left in the
// outbox folder for a person to look at; the reads behind it go on.
SendOutcome SendOutbox(PgConnection& connection, const StoreDesk& desk, const std::string& stationDir);
