// What the station's store thread tells the operator and the log: connected or not, the
// reads waiting in the outbox, when the blacklist was last known to be in step with the
// server, the desk's clock against the server's, and why it stopped following.
#pragma once

#include "store/data/store_hits.h"
#include "store/desk/blacklist_follow.h"
#include "store/pg/store_failure.h"

#include <string>

// The latest blacklist hit this station raised, on its way to security and back.
struct HitReport {
    enum class State {
        None,    // no hit raised since the station started
        Unsaved, // the hit could not be written to the outbox: security is not told
        Waiting, // in the outbox, not on the server yet
        Told,    // the server holds it: security's console shows it
        Refused, // the server refused its data
    };
    State state = State::None;
    long long number = 0; // its file's number in the outbox
    long long id = 0;     // the server's number, once Told
    HitDecision decision; // security's, once made

    bool operator==(const HitReport&) const = default;
};

struct StationStoreStatus {
    enum class Link { Connecting, Connected, Failed };
    Link link = Link::Connecting;
    StoreFailure failure; // why, when Failed (libpq's or the server's reason)
    FollowStop stop = FollowStop::None;
    int waiting = 0;                   // reads in the outbox
    long long blacklistInStepAtMs = 0; // UTC ms since 1970 when last in step; 0: not yet
    long long clockOffsetMs = 0;       // the desk's clock minus the server's, at the last greeting
    HitReport hit;                     // the latest hit raised

    bool clockSkewed() const;
    bool operator==(const StationStoreStatus&) const = default;
};

// The few Chinese words for a stop.
const char* FollowStopText(FollowStop stop);

// The operator's line (UTF-8), e.g. "数据库已连接，黑名单 14:05 已同步" or
// "数据库离线，待发送 12 条"; times in local time, with the date when not today (nowMs is
// UTC ms since 1970).
std::string StoreStatusText(const StationStoreStatus& status, long long nowMs);

// What the operator's warning says of its hit (UTF-8, perhaps several lines; empty when
// no hit was raised): waiting to be sent, "已通知安保", and security's decision once it
// came, e.g. "安保已处理：拒绝 — 张某 09:14" with its note.
std::string HitStatusText(const StationStoreStatus& status, long long nowMs);

// True when the change from before to after is one the log records (the link, the
// problem, a stop or the clock's skew; not the waiting count or the time).
bool StoreStatusChangeLogged(const StationStoreStatus& before, const StationStoreStatus& after);

// The log's line for a state (one line, libpq's reason, never the connection string).
std::string StoreStatusLogLine(const StationStoreStatus& status);
