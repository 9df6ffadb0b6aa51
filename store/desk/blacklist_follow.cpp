// Joining and following the store's blacklist history.
#include "store/desk/blacklist_follow.h"

#include "platform/gbk.h"
#include "store/desk/erasure_follow.h"
#include "store/desk/local_blacklist.h"
#include "store/pg/pg_connection.h"
#include "store/data/store_blacklist.h"

#include <set>
#include <string_view>
#include <vector>

namespace {

// What tells one event from another that took its position after a rewrite: its number,
// action and time to the microsecond (as a number, whatever the session's time zone).
#define FINGERPRINT_SQL "id_number || '/' || action || '/' || (extract(epoch FROM made_at) * 1000000)::bigint"

// Events are applied in batches of this many, each batch one write of the file.
constexpr int kBatch = 1000;

// An erasure leaves a person's events as tombstones: their positions and times stay, the
// number and value go, and they change no list.
constexpr const char* kTombstone = "erased";

// The time part of a fingerprint (after its last '/').
std::string_view FingerprintTime(std::string_view fingerprint)
{
    const size_t slash = fingerprint.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : fingerprint.substr(slash + 1);
}

// Whether the event now at the desk's position is still the one it applied: the same, or
// that event made a tombstone since (its time is kept).
bool StillTheEventApplied(std::string_view recorded, std::string_view action, std::string_view fingerprint)
{
    return fingerprint == recorded ||
           (action == kTombstone && !FingerprintTime(recorded).empty() &&
            FingerprintTime(recorded) == FingerprintTime(fingerprint));
}

StoreFailure LocalFailure(const char* what) { return {StoreProblem::Failed, what}; }

FollowResult Stopped(FollowStop stop)
{
    FollowResult result;
    result.stop = stop;
    return result;
}

std::vector<BlacklistChange> ChangesOf(const PgResult& events, int firstRow)
{
    std::vector<BlacklistChange> changes;
    for (int row = firstRow; row < events.rows(); ++row) {
        if (events.text(row, 2) == kTombstone)
            continue;
        const auto action = events.text(row, 2) == "add" ? BlacklistChange::Action::Add : BlacklistChange::Action::Delete;
        changes.push_back({action, GbkFromUtf8(events.text(row, 1)), GbkFromUtf8(events.text(row, 3))});
    }
    return changes;
}

FollowResult Join(PgConnection& connection, const std::string& stationDir, const StoreDesk& desk,
                  const DeskGreeting& greeting)
{
    FollowResult result;
    // The list, the position it stands at and the numbers erasures took off it, from one
    // snapshot.
    const auto failed = [&](const PgResult& why) {
        // The failure told is the statement's; a lost connection ends the transaction too.
        connection.execScript("ROLLBACK");
        result.failure = StatementFailure(why);
        return result;
    };
    if (const PgResult begin = connection.execScript("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"); !begin.ok())
        return failed(begin);
    const PgResult list = connection.exec("SELECT id_number, value FROM vossa.vossa_blacklist");
    if (!list.ok())
        return failed(list);
    const PgResult last =
        connection.exec("SELECT seq, " FINGERPRINT_SQL " FROM vossa.vossa_blacklist_events ORDER BY seq DESC LIMIT 1");
    if (!last.ok())
        return failed(last);
    const std::optional<ErasedNumbers> erased = LoadBlacklistErasures(connection);
    if (!erased) {
        result.failure = LastFailure(connection);
        connection.execScript("ROLLBACK");
        return result;
    }
    if (const PgResult commit = connection.execScript("COMMIT"); !commit.ok())
        return failed(commit);
    FollowState joined{greeting.storeId, greeting.epoch, 0, ""};
    if (last.rows() == 1) {
        joined.position = last.integer(0, 0);
        joined.fingerprint = last.text(0, 1);
    }

    const std::string path = StationBlacklistPath(stationDir);
    const std::vector<BlacklistLine> local = ReadLocalBlacklist(path);
    std::set<std::string> localKeys;
    for (const BlacklistLine& line : local)
        localKeys.insert(BlacklistKey(line.number));
    std::set<std::string> serverKeys;
    std::vector<BlacklistChange> changesHere;
    for (int row = 0; row < list.rows(); ++row) {
        const std::string number = GbkFromUtf8(list.text(row, 0));
        serverKeys.insert(BlacklistKey(number));
        if (!localKeys.contains(BlacklistKey(number)))
            changesHere.push_back({BlacklistChange::Action::Add, number, GbkFromUtf8(list.text(row, 1))});
    }
    for (const BlacklistLine& line : local) {
        if (serverKeys.contains(BlacklistKey(line.number)))
            continue;
        // A number an erasure took off the store's list is not listed again from here: it
        // goes here too, as the erasure's follower takes it.
        if (erased->Names(line.number)) {
            changesHere.push_back({BlacklistChange::Action::Delete, line.number, std::string()});
            continue;
        }
        switch (AddServerBlacklistEntry(connection, line, desk.id)) {
        case ServerAddResult::Added: ++result.uploaded; break;
        case ServerAddResult::AlreadyListed: break;
        case ServerAddResult::Failed:
            result.failure = connection.connected()
                                 ? StoreFailure{StoreProblem::Failed, "the server refused to add a listed number"}
                                 : ConnectFailure(connection.connectError());
            return result;
        }
    }
    if (!ApplyBlacklistChangesToFile(path, changesHere)) {
        result.failure = LocalFailure("blacklist.txt could not be written");
        return result;
    }
    result.localChanges = static_cast<int>(changesHere.size());
    if (!SaveFollowState(stationDir, joined))
        result.failure = LocalFailure("store_follow.txt could not be written");
    return result;
}

} // namespace

std::string StationBlacklistPath(const std::string& stationDir) { return stationDir + "/blacklist.txt"; }

FollowStep JudgeStore(const std::optional<FollowState>& recorded, const DeskGreeting& greeting)
{
    if (!recorded)
        return FollowStep::Join;
    if (recorded->storeId != greeting.storeId)
        return FollowStep::AnotherStore;
    if (greeting.epoch > recorded->epoch)
        return FollowStep::Join;
    if (greeting.epoch < recorded->epoch || greeting.historyPosition < recorded->position)
        return FollowStep::HistoryBehind;
    return FollowStep::Follow;
}

FollowResult SyncBlacklist(PgConnection& connection, const std::string& stationDir, const StoreDesk& desk,
                           const DeskGreeting& greeting)
{
    switch (JudgeStore(LoadFollowState(stationDir), greeting)) {
    case FollowStep::Join: return Join(connection, stationDir, desk, greeting);
    case FollowStep::Follow: return CatchUpBlacklist(connection, stationDir);
    case FollowStep::AnotherStore: return Stopped(FollowStop::AnotherStore);
    case FollowStep::HistoryBehind: return Stopped(FollowStop::HistoryBehind);
    }
    return {};
}

FollowResult CatchUpBlacklist(PgConnection& connection, const std::string& stationDir)
{
    FollowResult result;
    std::optional<FollowState> state = LoadFollowState(stationDir);
    if (!state) {
        result.failure = LocalFailure("store_follow.txt is missing");
        return result;
    }
    for (;;) {
        // From the event at the position itself, to see that it is still the one applied.
        const bool check = state->position > 0;
        const PgResult events = connection.exec(
            "SELECT seq, id_number, action, value, " FINGERPRINT_SQL
            " FROM vossa.vossa_blacklist_events WHERE seq >= $1 ORDER BY seq LIMIT $2",
            {PgParam::Text(std::to_string(check ? state->position : 1)), PgParam::Text(std::to_string(kBatch + 1))});
        if (!events.ok()) {
            result.failure = StatementFailure(events);
            return result;
        }
        if (check && (events.rows() == 0 || events.integer(0, 0) != state->position ||
                      !StillTheEventApplied(state->fingerprint, events.text(0, 2), events.text(0, 4)))) {
            result.stop = FollowStop::HistoryBehind;
            return result;
        }
        const int first = check ? 1 : 0;
        // Nothing new. An event at the position made a tombstone since is recorded as one,
        // so that its number leaves store_follow.txt.
        if (events.rows() <= first && (!check || events.text(0, 4) == state->fingerprint))
            return result;
        const std::vector<BlacklistChange> changes = ChangesOf(events, first);
        if (!ApplyBlacklistChangesToFile(StationBlacklistPath(stationDir), changes)) {
            result.failure = LocalFailure("blacklist.txt could not be written");
            return result;
        }
        result.localChanges += static_cast<int>(changes.size());
        const int lastRow = events.rows() - 1;
        state->position = events.integer(lastRow, 0);
        state->fingerprint = events.text(lastRow, 4);
        if (!SaveFollowState(stationDir, *state)) {
            result.failure = LocalFailure("store_follow.txt could not be written");
            return result;
        }
        if (events.rows() < kBatch + 1)
            return result;
    }
}
