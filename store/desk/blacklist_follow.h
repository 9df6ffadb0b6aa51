// A desk's blacklist as a follower of the store's history. The desk's own file stays the
// list the read side looks numbers up in; the store only ever adds to it or takes away
// what the history deletes, in order, from the position the desk remembers.
//
// Joining a store (the first time, or again after an administrator confirmed a restore
// by raising the store's epoch): the server's list and the history's last position are
// read in one snapshot; numbers the desk lists and the server lacks are added on the
// server as events from this desk; numbers the server lists and the desk lacks are added
// to the desk's file; nothing is dropped on either side, but for a number an erasure took
// off the store's list, which leaves the desk's file instead of going back to the server.
// Then the desk follows from that position.
//
// A server that is another database (another store identity), or whose history lies
// behind the desk's position or no longer holds the event the desk applied last (emptied,
// restored from an older backup), is not followed: the desk keeps its list as it is and
// says so, until an administrator accepts the store (storeimport --accept-store) or
// confirms the restore (a higher epoch). An event an erasure made a tombstone keeps its
// position and time, so it is still the event the desk applied; it changes no list.
#pragma once

#include "store/desk/desk_follow_state.h"
#include "store/data/store_desk.h"
#include "store/pg/store_failure.h"

#include <optional>
#include <string>

class PgConnection;

enum class FollowStop {
    None,
    AnotherStore,  // the server is not the store this desk follows
    HistoryBehind, // the server's history was cut back or rewritten
};

// What a greeting means for a desk with this record (nullopt: it follows no store yet).
enum class FollowStep { Join, Follow, AnotherStore, HistoryBehind };
FollowStep JudgeStore(const std::optional<FollowState>& recorded, const DeskGreeting& greeting);

struct FollowResult {
    StoreFailure failure;              // the server or the desk's files failed; try again later
    FollowStop stop = FollowStop::None;
    int uploaded = 0;                  // the desk's numbers added on the server by a join
    int localChanges = 0;              // changes applied to the desk's file
    bool ok() const { return failure.ok() && stop == FollowStop::None; }
};

// After a greeting: joins, or catches up with the history, or stops (see above).
FollowResult SyncBlacklist(PgConnection& connection, const std::string& stationDir, const StoreDesk& desk,
                           const DeskGreeting& greeting);

// Applies the events after the remembered position (and checks the event at it is still
// the one applied): for a notification and the periodic check. The desk must have joined.
FollowResult CatchUpBlacklist(PgConnection& connection, const std::string& stationDir);

// The desk's blacklist file in a station folder.
std::string StationBlacklistPath(const std::string& stationDir);
