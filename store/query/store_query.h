// The record viewer's questions to the server: the reads of every station that match a
// name, an ID number, a sex, a time window and a station, counted, a page at a time in
// time order or by a column, all of them for the export, and the photo of one. Pages go
// by key (the read's sort column, its time, then its number), so the last page of a long
// result costs what the first does; only a jump into the middle passes over reads. Each goes through one of the store's functions, which
// writes its line in the access log with the rows it returns: no login reads the reads
// any other way.
#pragma once

#include "common/record/identity_record.h"
#include "platform/systime.h"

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
    bool flaggedOnly = false; // only reads whose time the server doubts (clock_flag)
    // Only the reads the query saw: the server's snapshot when it ran (empty: every read
    // committed now), so that the count, the pages and the export are the same reads
    // whatever the desks commit meanwhile.
    std::string snapshot;
    std::string desk; // the program's station label (UTF-8), for the access log
};

struct StoreReadRow {
    long long id = 0;       // the read's number on the server (for its photo)
    std::string readAt;     // the read's time as the server prints it, exact: where a page continues
    std::string station;    // GBK
    SystemTime stamp{};     // the archived time record
    IdentityRecord record{}; // decoded as the archive's reader decodes it, latest address included
    bool hasPhoto = false;
    bool clockFlag = false; // read ahead of the server's receive time, or its desk's clock off
};

// A time of the window to the second ("2024-03-01 00:00:00"), as the server takes it and
// a person reads it.
std::string StoreSecondText(const SystemTime& time);

// A query's snapshot (the reads it saw) and how many of them match, exactly.
struct StoreQueryCount {
    std::string snapshot;
    long long total = 0;
};

// The query: its snapshot, its count and at most pageSize reads of page 1 (pageSize 0: the
// count alone), written in the access log as a query; nullopt when the server failed.
// Without a name or an ID number the server's day summary counts: run it in a REPEATABLE
// READ transaction (RunStoreQuery does), where the summary, the page and the snapshot are
// one view. On a standby its access-log line must have been opened first (RunStoreQuery
// and CountStoreReads do; the other reads here open their own).
std::optional<StoreQueryCount> QueryStoreReads(PgConnection& connection, const StoreQueryCriteria& criteria,
                                               int pageSize, std::vector<StoreReadRow>* firstPage);

// On a standby, the query's line in the access log, written on the primary first (see
// standby_access.h; 0 on a primary). Outside the query's transaction.
std::optional<long long> OpenQueryAccessLine(PgConnection& connection, const StoreQueryCriteria& criteria);

// How many reads match (a query without its page); nullopt when the server failed.
std::optional<long long> CountStoreReads(PgConnection& connection, const StoreQueryCriteria& criteria);

// A read's place in the order of the viewer's pages: its time, then its number.
struct StoreReadKey {
    std::string readAt; // as StoreReadRow::readAt
    long long id = 0;
};
inline StoreReadKey KeyOf(const StoreReadRow& row) { return {row.readAt, row.id}; }

// The order of a query's pages: time (the default), or a column the server keeps of each
// read, then time and number; ascending or descending as a whole.
enum class StoreSortColumn { Time, Name, Sex, IdNumber, LatestAddress, Station, Clock, CardKind, EnglishName, Nationality };
struct StoreReadOrder {
    StoreSortColumn column = StoreSortColumn::Time;
    bool descending = false;
};

// A page in an order: the reads next to the key (without one, from the order's start, or
// from its end when backward) towards its end (backward: towards its start), passing over
// skip reads first; at most limit of them, handed back in the order.
struct StorePageRequest {
    StoreReadOrder order;
    std::optional<StoreReadKey> key;
    bool backward = false;
    long long skip = 0;
    int limit = 40;
};
std::optional<std::vector<StoreReadRow>> LoadStorePage(PgConnection& connection, const StoreQueryCriteria& criteria,
                                                       const StorePageRequest& request);

// At most limit matching reads that come after the key in time order (nullopt: from the
// first match on), in time order.
std::optional<std::vector<StoreReadRow>> LoadStoreReadsAfter(PgConnection& connection,
                                                             const StoreQueryCriteria& criteria,
                                                             const std::optional<StoreReadKey>& after, int limit);
// At most limit matching reads that come just before the key, in time order.
std::optional<std::vector<StoreReadRow>> LoadStoreReadsBefore(PgConnection& connection,
                                                              const StoreQueryCriteria& criteria,
                                                              const StoreReadKey& before, int limit);

// Every matching read in time order for the export, as one look in the access log with
// the reason given (the server refuses an export of more reads than its limit without
// one), fetched in slices. False when the server failed or refused on the way.
bool VisitStoreReads(PgConnection& connection, const StoreQueryCriteria& criteria,
                     const std::function<void(const StoreReadRow&)>& visit, const std::string& reason = {});

// The photo (a BMP file's bytes) of a read; empty when it has none. desk: the program's
// station label (UTF-8) for the access log.
std::optional<std::string> LoadStoreReadPhoto(PgConnection& connection, long long id, const std::string& desk);

// The blacklist manager's lookup: the most recent read of an ID number (GBK) at any
// station, with its photo (empty when it has none); nullopt when the server failed, no
// read when no station has read the number. A read counts as made no later than the
// server received it, so a desk whose clock runs ahead cannot make its read the latest.
struct LatestStoreRead {
    std::optional<StoreReadRow> read;
    std::string photo;
};
std::optional<LatestStoreRead> LoadLatestStoreRead(PgConnection& connection, const std::string& idNumber,
                                                   const std::string& desk);

// The stations that have sent reads, in order of name (GBK).
std::optional<std::vector<std::string>> LoadStoreStations(PgConnection& connection);
