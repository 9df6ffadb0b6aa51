// Loading an existing station folder's archive into the server: every read (with its
// photo) under the desk's identity. Running it again changes nothing: reads already
// there are left alone. (The folder's blacklist joins the store as the station's does:
// blacklist_follow.h.)
#pragma once

#include "store/data/store_desk.h"

#include <functional>
#include <optional>
#include <string>

class PgConnection;

struct ImportCounts {
    int readsStored = 0;
    int readsAlreadyThere = 0;
    int readsRefused = 0;
};

// savePath is the folder's save folder (ends with '/'). nullopt when the server failed
// part-way, with failure saying why (what was stored stays; running it again completes it).
// progress, when given, hears the slots sent so far of all after each batch.
std::optional<ImportCounts> ImportStationReads(PgConnection& connection, const StoreDesk& desk,
                                               const std::string& savePath, StoreFailure& failure,
                                               const std::function<void(size_t sent, size_t all)>& progress = {});
