// The record viewer's questions to the server: the reads of every station that match a
// name, an ID number, a sex, a time window and a station, counted, a page at a time in
// time order, all of them for the export, and the photo of one.
#pragma once

#include "identity_record.h"
#include "systime.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

class PgConnection;

struct StoreQueryCriteria {
    std::string name;     // GBK, exact; empty: any
    std::string idNumber; // GBK, exact; empty: any
    int sex = 0;          // 0 any, 1 男, 2 女
    SystemTime start{};   // the window, to the second, both ends included
    SystemTime end{};
    std::string station;  // GBK, exact; empty: every station
};

struct StoreReadRow {
    long long id = 0;       // the read's number on the server (for its photo)
    std::string station;    // GBK
    SystemTime stamp{};     // the archived time record
    IdentityRecord record{}; // decoded as the archive's reader decodes it, latest address included
    bool hasPhoto = false;
};

// How many reads match; nullopt when the server failed.
std::optional<long long> CountStoreReads(PgConnection& connection, const StoreQueryCriteria& criteria);

// The matching reads from the offset-th on (in time order, then arrival), at most limit.
std::optional<std::vector<StoreReadRow>> LoadStoreReads(PgConnection& connection,
                                                        const StoreQueryCriteria& criteria, long long offset,
                                                        int limit);

// Every matching read in time order, fetched in slices, for the export. False when the
// server failed on the way.
bool VisitStoreReads(PgConnection& connection, const StoreQueryCriteria& criteria,
                     const std::function<void(const StoreReadRow&)>& visit);

// The photo (a BMP file's bytes) of a read; empty when it has none.
std::optional<std::string> LoadStoreReadPhoto(PgConnection& connection, long long id);

// The most recent read of an ID number (GBK) at any station; nullopt when the server
// failed, an empty vector when no station has read the number.
std::optional<std::vector<StoreReadRow>> LoadLatestStoreRead(PgConnection& connection, const std::string& idNumber);

// The stations that have sent reads, in order of name (GBK).
std::optional<std::vector<std::string>> LoadStoreStations(PgConnection& connection);
