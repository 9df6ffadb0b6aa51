// A desk on a real server as a site administrator meets it: joining with its own list,
// a server emptied, restored or another database, a renamed desk, a restored server
// lacking reads, a frozen server, a wrong password and a newer schema.
#include "pg_test_server.h"
#include "store_fixture.h"

#include "store/desk/blacklist_follow.h"
#include "store/desk/hit_outbox.h"
#include "store/desk/local_blacklist.h"
#include "store/desk/read_outbox.h"
#include "store/desk/station_store.h"
#include "store/data/store_blacklist.h"
#include "store/data/store_person.h"
#include "common/files/archive_scan.h"
#include "common/files/archive_slots.h"
#include "common/record/identity_record.h"
#include "store/schema/store_schema.h"
#include "run_program.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <set>

namespace {

using Link = StationStoreStatus::Link;

// Reads the file anew at each call, so a test can poll it while the store's thread writes. The set
// drops order and repeated numbers, which leaves just the membership to compare.
std::set<std::string> LocalNumbers(const std::string& stationDir)
{
    std::set<std::string> numbers;
    for (const BlacklistLine& line : ReadLocalBlacklist(StationBlacklistPath(stationDir)))
        numbers.insert(line.number);
    return numbers;
}

// A load that fails counts as an empty set, so a comparison with expected numbers then fails as an
// ordinary mismatch.
std::set<std::string> ServerNumbers(PgConnection& connection)
{
    std::set<std::string> numbers;
    for (const BlacklistLine& line : LoadServerBlacklist(connection).value_or(std::vector<BlacklistLine>{}))
        numbers.insert(line.number);
    return numbers;
}

// Takes one snapshot of the status, so the three conditions are judged on the same moment. The
// link alone would not do: it can be connected while the list is still not in step, or while
// following has stopped.
bool Joined(const StationStore& store)
{
    const StationStoreStatus status = store.Status();
    return status.link == Link::Connected && status.stop == FollowStop::None && status.blacklistInStepAtMs > 0;
}

class DeskOnStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(server.error(), "");
        admin = std::make_unique<PgConnection>(server.connection());
        // The schema has to be in place before a test starts a desk. A fatal failure here also
        // keeps the test body from running, so no test dereferences an admin connection that was
        // not made.
        ASSERT_TRUE(admin->connected() && UpgradeStoreSchema(*admin).ok());
        CreateOneDirectory(desk);
        CreateOneDirectory(desk + "/bmp");
        WriteStationSettings(desk, "[Save]\nAutoSave=1\nMaxCount=100\n");
        LoadSettings();
        // The desk begins with persons 1 and 2 listed. Person 3 is left out on purpose of the
        // tests, which add that number on the server to see it arrive in this file.
        WriteFileAtomic(StationBlacklistPath(desk), "[BlackReason]\r\n1=x\r\n[BlackList]\r\n" + PersonIdNumber(1) +
                                                        "=2026-01-01 10:00:00 ; a\r\n" + PersonIdNumber(2) +
                                                        "=2026-01-02 10:00:00 ; b\r\n");
    }

    // `extra` is appended to the connection string and needs its leading space. libpq takes the
    // last value of a repeated keyword, so " dbname=other" or " user=gate_desk" overrides what the
    // server's own string says. The folder is the same at each call, so a second Start is the same
    // desk restarted; tests let the earlier store go first.
    std::unique_ptr<StationStore> Start(const std::string& label = "Desk", const std::string& extra = "")
    {
        return std::make_unique<StationStore>(StoreSettings{server.connection() + extra, label}, desk, desk + "/bmp/",
                                              100);
    }

    long long Events(const std::string& where)
    {
        return ServerNumber(*admin, ("SELECT count(*) FROM vossa.vossa_blacklist_events WHERE " + where).c_str());
    }

    PgTestServer server;
    std::unique_ptr<PgConnection> admin;
    TempDir root{true};
    const std::string desk = root.file("desk");
};

} // namespace

TEST_F(DeskOnStore, JoiningKeepsTheDesksEntriesAndUploadsThemOnce)
{
    // The manager listed another number before this desk ever connected.
    ASSERT_EQ(AddServerBlacklistEntry(*admin, {PersonIdNumber(3), "2026-01-03 10:00:00 ; c"}, ""),
              ServerAddResult::Added);
    const std::set<std::string> all = {PersonIdNumber(1), PersonIdNumber(2), PersonIdNumber(3)};
    {
        const auto store = Start();
        ASSERT_TRUE(WaitFor([&] { return Joined(*store); }, 10000));
        EXPECT_EQ(LocalNumbers(desk), all);
        EXPECT_EQ(ServerNumbers(*admin), all);
    }
    // Persons 1 and 2 came from the desk. Person 3 was added with an empty desk id and does not
    // count here.
    EXPECT_EQ(Events("desk_id IS NOT NULL AND action = 'add'"), 2);
    // A restart joins nothing twice.
    const auto store = Start();
    ASSERT_TRUE(WaitFor([&] { return Joined(*store); }, 10000));
    // One add by the manager and two uploads make 3; a restart that uploaded the list again would
    // raise the count.
    EXPECT_EQ(Events("true"), 3);
    EXPECT_EQ(LocalNumbers(desk), all);
    // And a change of the manager's still arrives.
    ASSERT_EQ(DeleteServerBlacklistEntry(*admin, PersonIdNumber(1), ""), true);
    // Polls the desk's file rather than the server, because the deletion has to travel through the
    // history to the running store before the number disappears here.
    EXPECT_TRUE(WaitFor([&] { return !LocalNumbers(desk).contains(PersonIdNumber(1)); }, 5000));
}

TEST_F(DeskOnStore, AnEmptiedARestoredOrAnotherServerChangesNoDeskList)
{
    ASSERT_TRUE(admin->exec("CREATE DATABASE other").ok());
    struct Case {
        const char* what;
        std::function<void()> befall; // what happens to the server while the desk is away
        std::string connection;       // where the desk then connects
        FollowStop stop;
    };
    const Case cases[] = {
        {"emptied", [&] { ASSERT_TRUE(admin->exec("TRUNCATE vossa.vossa_blacklist_events, vossa.vossa_blacklist").ok()); }, "",
         FollowStop::HistoryBehind},
        {"restored from a backup older than the desk's position",
         [&] {
             ASSERT_TRUE(admin->exec("DELETE FROM vossa.vossa_blacklist_events WHERE seq = (SELECT max(seq) FROM vossa.vossa_blacklist_events)").ok());
             ASSERT_TRUE(admin->exec("DELETE FROM vossa.vossa_blacklist WHERE id_number = $1", {PgParam::Text(PersonIdNumber(3))}).ok());
         },
         "", FollowStop::HistoryBehind},
        {"another database",
         [&] {
             PgConnection other(server.connection() + " dbname=other");
             ASSERT_TRUE(other.connected() && UpgradeStoreSchema(other).ok());
         },
         " dbname=other", FollowStop::AnotherStore},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ForgetFollowState(desk);
        {
            const auto store = Start();
            ASSERT_TRUE(WaitFor([&] { return Joined(*store); }, 10000));
            AddServerBlacklistEntry(*admin, {PersonIdNumber(3), "2026-01-03 10:00:00 ; c"}, "");
            // Until the desk has followed the history to its end (it may list the number already).
            const long long last = ServerNumber(*admin, "SELECT max(seq) FROM vossa.vossa_blacklist_events");
            ASSERT_TRUE(WaitFor([&] { return LoadFollowState(desk).value_or(FollowState{}).position == last; }, 5000));
            ASSERT_TRUE(LocalNumbers(desk).contains(PersonIdNumber(3)));
        }
        const std::string before = ReadFileBytes(StationBlacklistPath(desk)).value_or("");
        c.befall();
        const auto store = Start("Desk", c.connection);
        ASSERT_TRUE(WaitFor([&] { return store->Status().stop == c.stop; }, 10000));
        EXPECT_EQ(StoreStatusText(store->Status(), 0), FollowStopText(c.stop));
        // Reads still archived meanwhile reach a restored store, but not another database.
        SetSavePath((desk + "/bmp").c_str());
        PgConnection target(server.connection() + c.connection);
        const long long held = ServerNumber(target, "SELECT count(*) FROM vossa.vossa_reads");
        store->NoteArchived(ArchivePerson(7));
        if (c.stop == FollowStop::AnotherStore) {
            // Copied into the outbox and kept there: the thread tells of the read waiting
            // only once it has passed its sending.
            ASSERT_TRUE(WaitFor([&] { return store->Status().waiting == 1; }, 10000));
            EXPECT_EQ(ServerNumber(target, "SELECT count(*) FROM vossa.vossa_reads"), held);
        } else {
            EXPECT_TRUE(WaitFor([&] { return ServerNumber(target, "SELECT count(*) FROM vossa.vossa_reads") == held + 1; }, 10000));
        }
        EXPECT_EQ(ReadFileBytes(StationBlacklistPath(desk)).value_or(""), before);
    }
}

TEST_F(DeskOnStore, AConfirmedRestoreOrAnAcceptedStoreIsJoinedAgainWithTheDesksList)
{
    {
        // Joined, and past its own uploads in the history.
        const auto store = Start();
        ASSERT_TRUE(WaitFor([&] { return Joined(*store) && LoadFollowState(desk).value_or(FollowState{}).position > 0; },
                            10000));
    }
    ASSERT_TRUE(admin->exec("TRUNCATE vossa.vossa_blacklist_events, vossa.vossa_blacklist").ok());
    {
        const auto store = Start();
        ASSERT_TRUE(WaitFor([&] { return store->Status().stop == FollowStop::HistoryBehind; }, 10000));
    }
    // What storeadmin confirm-restore does.
    ASSERT_TRUE(admin->exec("UPDATE vossa.vossa_store SET epoch = epoch + 1").ok());
    {
        const auto store = Start();
        ASSERT_TRUE(WaitFor([&] { return Joined(*store); }, 10000));
        EXPECT_EQ(ServerNumbers(*admin), (std::set<std::string>{PersonIdNumber(1), PersonIdNumber(2)}));
    }

    // Another database, accepted by the administrator with storeimport.
    ASSERT_TRUE(admin->exec("CREATE DATABASE other").ok());
    PgConnection other(server.connection() + " dbname=other");
    ASSERT_TRUE(other.connected() && UpgradeStoreSchema(other).ok());
    WriteStationSettings(desk, "[Save]\nAutoSave=1\nMaxCount=100\n[Store]\nConnection=" + server.connection() +
                                   " dbname=other\nStation=Desk\n");
    const ProgramRun refused = RunProgram(SUITE_BIN_DIR "/storeimport", {desk});
    EXPECT_EQ(refused.exitCode, 5) << refused.errors;
    EXPECT_EQ(ServerNumbers(other), std::set<std::string>{});
    const ProgramRun accepted = RunProgram(SUITE_BIN_DIR "/storeimport", {"--accept-store", desk});
    EXPECT_EQ(accepted.exitCode, 0) << accepted.errors;
    EXPECT_EQ(ServerNumbers(other), (std::set<std::string>{PersonIdNumber(1), PersonIdNumber(2)}));
    const auto store = Start("Desk", " dbname=other");
    EXPECT_TRUE(WaitFor([&] { return Joined(*store); }, 10000));
}

TEST_F(DeskOnStore, ARenamedDeskOrALostProgressFileDoublesNothing)
{
    SetSavePath((desk + "/bmp").c_str());
    for (int n = 1; n <= 3; ++n)
        ArchivePerson(n);
    {
        const auto store = Start("North");
        ASSERT_TRUE(WaitFor([&] { return ServerNumber(*admin, "SELECT count(*) FROM vossa.vossa_reads") == 3; }, 10000));
    }
    DeleteFileIfPresent(OutboxProgressPath(desk));
    ArchivePerson(4);
    const auto store = Start("North Gate");
    ASSERT_TRUE(WaitFor([&] { return ServerNumber(*admin, "SELECT count(*) FROM vossa.vossa_reads") >= 4; }, 10000));
    ASSERT_TRUE(WaitFor([&] { return ReadOutbox(desk).WaitingReads() == 0; }, 10000));
    EXPECT_EQ(ServerNumber(*admin, "SELECT count(*) FROM vossa.vossa_reads"), 4);
    EXPECT_EQ(ServerNumber(*admin, "SELECT count(*) FROM vossa.vossa_desks"), 1);
    EXPECT_EQ(ServerNumber(*admin, "SELECT count(*) FROM vossa.vossa_desks WHERE label = 'North Gate'"), 1);
}

TEST_F(DeskOnStore, ReadsARestoredServerLacksComeBackFromTheRing)
{
    SetSavePath((desk + "/bmp").c_str());
    for (int n = 1; n <= 5; ++n)
        ArchivePerson(n);
    {
        const auto store = Start();
        ASSERT_TRUE(WaitFor([&] { return ServerNumber(*admin, "SELECT count(*) FROM vossa.vossa_reads") == 5; }, 10000));
    }
    ASSERT_TRUE(admin->exec("DELETE FROM vossa.vossa_reads WHERE id_number IN ($1, $2)",
                            {PgParam::Text(PersonIdNumber(2)), PgParam::Text(PersonIdNumber(4))}).ok());
    const auto store = Start();
    EXPECT_TRUE(WaitFor([&] { return ServerNumber(*admin, "SELECT count(*) FROM vossa.vossa_reads") == 5; }, 10000));
}

TEST_F(DeskOnStore, TheStoreThreadStopsAtOnceWhateverAFrozenServerDoes)
{
    auto store = Start();
    ASSERT_TRUE(WaitFor([&] { return Joined(*store); }, 10000));
    ASSERT_TRUE(server.freeze());
    // A read on its way to the frozen server: in the outbox, then (a moment later) sent.
    SetSavePath((desk + "/bmp").c_str());
    store->NoteArchived(ArchivePerson(1));
    ASSERT_TRUE(WaitFor([&] { return ReadOutbox(desk).WaitingReads() == 1; }, 5000));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto stopping = std::chrono::steady_clock::now();
    store.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - stopping, std::chrono::seconds(2));
    ASSERT_TRUE(server.thaw());
}

TEST_F(DeskOnStore, AWrongPasswordAndANewerSchemaAreShownInTheirWords)
{
    ASSERT_TRUE(admin->exec("CREATE ROLE gate_desk LOGIN PASSWORD 'right' IN ROLE postgres_desk").ok());
    ASSERT_TRUE(server.requirePasswords());
    {
        const auto store = Start("Desk", " user=gate_desk password=wrong");
        ASSERT_TRUE(WaitFor([&] { return store->Status().link == Link::Failed; }, 10000));
        EXPECT_EQ(store->Status().failure.problem, StoreProblem::WrongPassword) << store->Status().failure.reason;
        EXPECT_EQ(StoreStatusText(store->Status(), 0), "数据库密码错误");
    }
    {
        // The desk's own login, with only the desk role's rights, joins and sends.
        const auto store = Start("Desk", " user=gate_desk password=right");
        ASSERT_TRUE(WaitFor([&] { return Joined(*store); }, 10000));
        SetSavePath((desk + "/bmp").c_str());
        store->NoteArchived(ArchivePerson(1));
        EXPECT_TRUE(WaitFor([&] { return ServerNumber(*admin, "SELECT count(*) FROM vossa.vossa_reads") == 1; }, 10000));
        EXPECT_EQ(Events("login = 'gate_desk'"), 2);
    }
    ASSERT_TRUE(admin->exec("UPDATE vossa.vossa_schema SET version = 99").ok());
    const auto store = Start("Desk", " user=gate_desk password=right");
    ASSERT_TRUE(WaitFor([&] { return store->Status().link == Link::Failed; }, 10000));
    EXPECT_EQ(store->Status().failure.problem, StoreProblem::SchemaNewer);
    EXPECT_EQ(StoreStatusText(store->Status(), 0), "数据库版本较新");
}

namespace {

// The sections of an index by name, each with its lines as written.
std::map<std::string, std::string> IndexSections(const std::string& path)
{
    std::map<std::string, std::string> sections;
    const auto bytes = ReadFileBytes(path);
    std::string name;
    std::string text(bytes ? std::string(bytes->begin(), bytes->end()) : std::string());
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end + 1;
        const std::string line = text.substr(at, end - at);
        if (line.starts_with("["))
            name = line.substr(1, line.find(']') - 1);
        sections[name] += line;
        at = end;
    }
    return sections;
}

bool SlotHasCard(const std::string& index, int slot)
{
    uint8_t message[kBaseMessageSize];
    return ArchiveScan::Load(index.c_str()).ReadInfo(slot, message);
}

} // namespace

// An erasure on the server reaches the desk: that number's slots lose their card text,
// time and address and their photos, its unsent reads and hits leave the outboxes (the
// desk was away when it happened), and every other slot of the index stays byte for byte
// and every other hit reaches the server whole.
TEST_F(DeskOnStore, AnErasureBlanksTheNumbersSlotsAtTheDeskAndNothingElse)
{
    SetSavePath((desk + "/bmp").c_str());
    for (int n : {1, 2, 3, 2})
        ArchivePerson(n);
    {
        const auto store = Start();
        ASSERT_TRUE(WaitFor([&] { return ServerNumber(*admin, "SELECT count(*) FROM vossa.vossa_reads") == 4; }, 10000));
    }
    // Away from the store: a read and a hit of person 3 wait beside another person's hit,
    // and the erasure happens meanwhile.
    ArchivePerson(3);
    const auto hitOf = [](int n) {
        const StoredRead read = PersonRead(n, SystemTime{2026, 3, 0, 2, 9, 0, 0, 0});
        return BlacklistHit{read.stamp, read.baseMessage, read.photo, "2026-03-01 08:00:00 ; seen"};
    };
    const BlacklistHit other = hitOf(2);
    ASSERT_GT(HitOutbox(desk).Add(hitOf(3)), 0);
    ASSERT_GT(HitOutbox(desk).Add(other), 0);
    // Kept aside as refused by the server: a batch of reads of persons 3 and 2 and a hit of
    // each; and a file no one can make out waits to be sent, which holds up no erasure.
    const StoredRead otherRead = PersonRead(2, SystemTime{2026, 3, 0, 2, 9, 5, 0, 0});
    const std::string refusedReads = OutboxFolder(desk) + "000000000090.read.refused";
    const std::string refusedHit = HitOutboxFolder(desk) + "000000000090.hit.refused";
    const std::string otherRefusedHit = HitOutboxFolder(desk) + "000000000091.hit.refused";
    const std::string damaged = OutboxFolder(desk) + "000000000092.read";
    ASSERT_TRUE(WriteFileAtomic(refusedReads, EncodeOutboxReads(std::vector{
                                    PersonRead(3, SystemTime{2026, 3, 0, 2, 9, 4, 0, 0}), otherRead,
                                    PersonRead(3, SystemTime{2026, 3, 0, 2, 9, 6, 0, 0})})));
    ASSERT_TRUE(WriteFileAtomic(refusedHit, EncodeHitFile(hitOf(3))));
    ASSERT_TRUE(WriteFileAtomic(otherRefusedHit, EncodeHitFile(other)));
    ASSERT_TRUE(WriteFileAtomic(damaged, "not a read"));
    const std::string index = desk + "/bmp/persons.txt";
    const auto before = IndexSections(index);
    StoreFailure failure;
    const auto erased = ErasePerson(*admin, PersonIdNumber(3), "asked by the holder", false, failure);
    ASSERT_TRUE(erased) << failure.reason;
    EXPECT_EQ(erased->reads, 1);

    const auto store = Start();
    ASSERT_TRUE(WaitFor([&] { return !SlotHasCard(index, 3) && !SlotHasCard(index, 5); }, 10000));
    for (const std::string& slot : {"00003", "00005"})
        EXPECT_FALSE(FileExists(ArchivePhotoPath(desk + "/bmp/", PersonIdNumber(3), slot))) << slot;
    const auto after = IndexSections(index);
    for (const auto& [name, text] : before) {
        if (name != "00003" && name != "00005")
            EXPECT_EQ(after.at(name), text) << name;
        else
            EXPECT_EQ(after.at(name), "[" + name + "]\r\n") << name;
    }
    EXPECT_TRUE(FileExists(ArchivePhotoPath(desk + "/bmp/", PersonIdNumber(2), "00004")));
    // The read and the hit that waited were never sent, the other hit was, and the
    // server's erasure names no number.
    ASSERT_TRUE(WaitFor([&] { return ReadOutbox(desk).WaitingReads() == 0 && !HitOutbox(desk).AnyWaiting(); }, 10000));
    // Of the refused files only person 2's read and hit are left, as they were; the damaged
    // file was put aside as it is.
    EXPECT_EQ(ReadFileBytes(refusedReads), EncodeOutboxReads(std::vector{otherRead}));
    EXPECT_FALSE(FileExists(refusedHit));
    EXPECT_EQ(ReadFileBytes(otherRefusedHit), EncodeHitFile(other));
    EXPECT_EQ(ReadFileBytes(damaged + ".refused"), "not a read");
    const PgResult hits = admin->exec("SELECT id_number, base_message, photo FROM vossa.vossa_hits WHERE kind = 'listed'");
    ASSERT_TRUE(hits.ok() && hits.rows() == 1) << hits.error();
    EXPECT_EQ(hits.text(0, 0), PersonIdNumber(2));
    EXPECT_EQ(PgBytea(hits.text(0, 1)), other.baseMessage);
    EXPECT_EQ(PgBytea(hits.text(0, 2)), other.photo);
    EXPECT_EQ(ServerNumber(*admin, ("SELECT count(*) FROM vossa.vossa_reads WHERE id_number = '" + PersonIdNumber(3) +
                                    "'").c_str()),
              0);
    EXPECT_EQ(ServerNumber(*admin, "SELECT count(*) FROM vossa.vossa_reads"), 3);
    EXPECT_EQ(ServerNumber(*admin, ("SELECT count(*) FROM vossa.vossa_erasures e WHERE position('" +
                                    PersonIdNumber(3) + "' IN e::text) = 0").c_str()),
              1);

    // A second request is matched to the first, and finds nothing left.
    const auto again = ErasePerson(*admin, PersonIdNumber(3), "asked again", false, failure);
    ASSERT_TRUE(again) << failure.reason;
    EXPECT_EQ(again->reads, 0);
    EXPECT_TRUE(again->erasedBefore);
}

// An erasure with the blacklist leaves the number's history events as tombstones: a desk
// whose position is one of them (away meanwhile), or the last event of all (connected
// meanwhile), keeps following, and the number is nowhere in the server's history nor in
// the desks' own record of their place. A number listed again since stays listed at a desk
// that follows the erasure later, and a desk that joins with an erased number in its
// list does not list it on the server again.
TEST_F(DeskOnStore, DesksKeepFollowingAcrossAnErasureOfBlacklistEvents)
{
    const std::string away = root.file("away");
    const std::string joining = root.file("joining");
    for (const std::string& folder : {away, joining}) {
        CreateOneDirectory(folder);
        ASSERT_TRUE(WriteFileAtomic(StationBlacklistPath(folder), ReadFileBytes(StationBlacklistPath(desk)).value_or("")));
    }
    ASSERT_TRUE(ApplyBlacklistChangesToFile(StationBlacklistPath(joining),
                                            {{BlacklistChange::Action::Add, PersonIdNumber(3), "2026-01-03 10:00:00 ; c"}}));
    const auto startAt = [&](const std::string& folder, const std::string& label) {
        return std::make_unique<StationStore>(StoreSettings{server.connection(), label}, folder, folder + "/bmp/", 100);
    };
    const auto position = [](const std::string& folder) { return LoadFollowState(folder).value_or(FollowState{}).position; };
    const auto lastEvent = [&] { return ServerNumber(*admin, "SELECT max(seq) FROM vossa.vossa_blacklist_events"); };
    const auto add = [&](int n) {
        ASSERT_EQ(AddServerBlacklistEntry(*admin, {PersonIdNumber(n), "2026-01-05 10:00:00 ; by the manager"}, ""),
                  ServerAddResult::Added);
    };
    const auto named = [](const std::string& folder, int n) {
        return LoadFollowState(folder).value_or(FollowState{}).fingerprint.find(PersonIdNumber(n)) != std::string::npos;
    };
    const auto connected = startAt(desk, "Desk");
    {
        const auto store = startAt(away, "Away");
        ASSERT_TRUE(WaitFor([&] { return Joined(*store) && Joined(*connected); }, 10000));
        add(3);
        ASSERT_TRUE(WaitFor([&] { return position(away) == lastEvent() && position(desk) == lastEvent(); }, 5000));
    }
    // The away desk stands on person 3's event, the connected one on person 4's, the last.
    add(4);
    ASSERT_TRUE(WaitFor([&] { return position(desk) == lastEvent(); }, 5000));
    ASSERT_TRUE(named(away, 3) && named(desk, 4));
    StoreFailure failure;
    for (int n : {3, 4})
        ASSERT_TRUE(ErasePerson(*admin, PersonIdNumber(n), "asked by the holder", true, failure)) << failure.reason;
    EXPECT_EQ(Events("action = 'erased' AND value = ''"), 2);
    EXPECT_TRUE(WaitFor([&] { return position(desk) == lastEvent() && !named(desk, 4) && !LocalNumbers(desk).contains(PersonIdNumber(4)); },
                        10000));
    // Person 4 is listed again before the away desk returns.
    add(4);

    const auto returned = startAt(away, "Away");
    const auto joined = startAt(joining, "Joining");
    EXPECT_TRUE(WaitFor([&] { return position(away) == lastEvent() && !named(away, 3); }, 10000));
    add(5);
    const std::set<std::string> listed = {PersonIdNumber(1), PersonIdNumber(2), PersonIdNumber(4), PersonIdNumber(5)};
    for (const std::string& folder : {desk, away, joining}) {
        EXPECT_TRUE(WaitFor([&] { return LocalNumbers(folder).contains(PersonIdNumber(5)); }, 10000)) << folder;
        EXPECT_TRUE(WaitFor([&] { return LocalNumbers(folder) == listed; }, 5000)) << folder;
    }
    for (const StationStore* store : {connected.get(), returned.get(), joined.get()})
        EXPECT_EQ(store->Status().stop, FollowStop::None);
    EXPECT_EQ(ServerNumbers(*admin), listed);
    EXPECT_EQ(Events("position('" + PersonIdNumber(3) + "' IN vossa_blacklist_events::text) > 0"), 0);
    for (const auto& [n, events] : {std::pair{3, 0u}, {4, 1u}}) {
        const auto history = LoadBlacklistHistory(*admin, PersonIdNumber(n));
        ASSERT_TRUE(history);
        EXPECT_EQ(history->size(), events) << n;
    }
}
