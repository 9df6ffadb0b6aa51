// After a server was restored from an older backup it lacks reads the desk sent before.
// On connecting, the desk asks which reads the server holds for it over the time its
// archive ring covers, and sends again those the server lacks and the ring still holds.
#pragma once

#include "store/data/store_desk.h"
#include "store/pg/store_failure.h"

#include <functional>
#include <string>

class PgConnection;

struct GapFillResult {
    int sent = 0;         // reads the server lacked and now holds
    StoreFailure failure; // the server failed part-way (the rest goes at the next connect)
};

// The archive in savePath (ends with '/'); stopRequested ends the walk early.
GapFillResult FillReadGap(PgConnection& connection, const StoreDesk& desk, const std::string& savePath,
                          const std::function<bool()>& stopRequested);
