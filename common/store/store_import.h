// Loading an existing station folder into the server: every read of its archive (with
// its photo) under the station's name, and every entry of its blacklist. Running it
// again changes nothing: reads already there and numbers already listed are left alone.
#pragma once

#include "store_desk.h"

#include <optional>
#include <string>

class PgConnection;

struct ImportCounts {
    int readsStored = 0;
    int readsAlreadyThere = 0;
    int readsRefused = 0;
    int blacklistAdded = 0;
    int blacklistAlreadyListed = 0;
};

// savePath is the folder's save folder (ends with '/'), blacklistPath its "blacklist.txt".
// nullopt when the server failed part-way (what was stored stays; running it again
// completes it).
std::optional<ImportCounts> ImportStationFolder(PgConnection& connection, const StoreDesk& desk,
                                                const std::string& savePath, const std::string& blacklistPath);
