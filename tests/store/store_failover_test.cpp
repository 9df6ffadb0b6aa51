// A primary and its streaming standby on this machine. A connection string that names
// both takes the server its program needs, past one that does not answer at all. The
// primary stops hard while desks send and a manager lists, the standby is promoted, and
// every desk carries on there by itself: no read lost or stored twice. Blacklist events
// the standby had not received (asynchronous replication) are seen by the desks that
// applied them as a history that went back, they keep their lists, and the administrator's
// confirmation brings the events back; with the events synchronous nothing goes back.
#include "frozen_server.h"
#include "pg_test_server.h"
#include "store_fixture.h"

#include "platform/profile.h"
#include "store/data/store_blacklist.h"
#include "store/desk/blacklist_follow.h"
#include "store/desk/read_outbox.h"
#include "store/desk/station_store.h"
#include "store/desk/station_store_status.h"
#include "store/schema/store_schema.h"
#include "temp_dir.h"

#include <QProcess>
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using Link = StationStoreStatus::Link;

constexpr int kDesks = 3;

bool Listed(const std::string& stationDir, const std::string& number)
{
    char value[64];
    GetPrivateProfileString("BlackList", number.c_str(), "NOTBLACK", value, sizeof value,
                            StationBlacklistPath(stationDir).c_str());
    return std::string(value) != "NOTBLACK";
}

long long Count(PgConnection& connection, const std::string& sql) { return ServerNumber(connection, sql.c_str()); }

std::string Quoted(const std::string& number) { return "'" + number + "'"; }

// Waits until the standby has replayed all the primary has written so far.
bool CaughtUp(PgConnection& primary, PgConnection& standby)
{
    const PgResult at = primary.exec("SELECT pg_current_wal_lsn()::text");
    if (!at.ok())
        return false;
    return WaitFor([&] {
        const PgResult replayed = standby.exec("SELECT pg_last_wal_replay_lsn() >= $1::pg_lsn", {PgParam::Text(at.text(0, 0))});
        return replayed.ok() && replayed.text(0, 0) == "t";
    }, 10000);
}

} // namespace

// The primary target passes over a standby, the viewer's prefers it, and a server of the
// list that takes the connection but never answers costs one connect timeout, not the rest
// of the list.
TEST(StandbyConnection, EachProgramTakesItsServerOfTheListPastOneThatNeverAnswers)
{
    PgTestServer primary;
    ASSERT_EQ(primary.error(), "");
    PgTestServer standby(StandbyOf{primary});
    ASSERT_EQ(standby.error(), "");
    PgTestServer hole;
    ASSERT_EQ(hole.error(), "");
    const std::string list = "host=" + standby.host() + "," + primary.host() + " user=vossa dbname=postgres";

    PgConnection writer(list);
    ASSERT_TRUE(writer.connected()) << writer.connectError();
    EXPECT_FALSE(writer.onStandby());
    EXPECT_EQ(writer.target().host, primary.host());
    EXPECT_EQ(&writer.primary(), &writer);

    PgConnection reader("host=" + primary.host() + "," + standby.host() + " user=vossa dbname=postgres",
                        {.target = PgTarget::PreferStandby});
    ASSERT_TRUE(reader.connected()) << reader.connectError();
    EXPECT_TRUE(reader.onStandby());
    EXPECT_EQ(reader.target().host, standby.host());
    EXPECT_TRUE(reader.primary().connected());
    EXPECT_EQ(reader.primary().target().host, primary.host());
    // A site's own choice keeps its viewers on the primary.
    PgConnection kept(list + " target_session_attrs=read-write", {.target = PgTarget::PreferStandby});
    EXPECT_FALSE(kept.onStandby());
    // With the standby alone, the viewer takes it and the others find no primary.
    PgConnection onlyStandby("host=" + standby.host() + " user=vossa dbname=postgres", {.connectTimeoutS = 2});
    EXPECT_FALSE(onlyStandby.connected());
    EXPECT_EQ(ConnectFailure(onlyStandby.connectError()).problem, StoreProblem::Unreachable)
        << onlyStandby.connectError();

    FrozenServer frozen(hole.connection());
    ASSERT_TRUE(frozen.frozen());
    const auto started = Clock::now();
    PgConnection past("host=" + hole.host() + "," + primary.host() + " user=vossa dbname=postgres",
                      {.connectTimeoutS = 2});
    EXPECT_TRUE(past.connected()) << past.connectError();
    EXPECT_LT(Clock::now() - started, std::chrono::milliseconds(3500));
}

namespace {

// A site of a primary and a standby, three desks each with its own login, a manager.
class Failover : public ::testing::Test {
protected:
    void StartSite(bool synchronousEvents)
    {
        ASSERT_EQ(primary.error(), "");
        PgConnection admin(primary.connection());
        ASSERT_TRUE(admin.connected() && UpgradeStoreSchema(admin).ok());
        for (int desk = 1; desk <= kDesks; ++desk)
            ASSERT_TRUE(admin.exec(("CREATE ROLE desk" + std::to_string(desk) + " LOGIN IN ROLE postgres_desk").c_str()).ok());
        ASSERT_TRUE(admin.exec("CREATE ROLE chief LOGIN IN ROLE postgres_manager").ok());
        // Reads commit on the primary alone; with a synchronous standby named, the
        // blacklist's events wait for it (the store asks for that itself).
        if (synchronousEvents)
            ASSERT_TRUE(primary.configure("synchronous_standby_names = '*'\nsynchronous_commit = local"));
        standby = std::make_unique<PgTestServer>(StandbyOf{primary});
        ASSERT_EQ(standby->error(), "");

        LoadSettings();
        SetMaxCount(1000);
        for (int n = 0; n < kDesks; ++n) {
            const std::string folder = root.file("desk" + std::to_string(n + 1));
            CreateOneDirectory(folder);
            CreateOneDirectory(folder + "/bmp");
            folders.push_back(folder);
            desks.push_back(std::make_unique<StationStore>(
                StoreSettings{Site("desk" + std::to_string(n + 1)), "Desk " + std::to_string(n + 1)}, folder,
                folder + "/bmp/", 1000));
        }
        manager = std::make_unique<PgConnection>(Site("chief"));
        ASSERT_TRUE(manager->connected());
        watcher = std::make_unique<PgConnection>(primary.connection());
        ASSERT_TRUE(WaitFor([&] { return AllDesks([](const StationStore& desk) { return InStep(desk); }); }, 15000));
    }

    std::string Site(const std::string& login) const
    {
        return "host=" + primary.host() + "," + standby->host() + " user=" + login + " dbname=postgres";
    }

    static bool InStep(const StationStore& desk)
    {
        const StationStoreStatus status = desk.Status();
        return status.link == Link::Connected && status.blacklistInStepAtMs > 0 && status.stop == FollowStop::None;
    }

    template <class Test>
    bool AllDesks(Test test) const
    {
        return std::all_of(desks.begin(), desks.end(), [&](const auto& desk) { return test(*desk); });
    }

    bool AllList(const std::string& number) const
    {
        return std::all_of(folders.begin(), folders.end(), [&](const std::string& f) { return Listed(f, number); });
    }

    // Reads at the desks in turn, every 40 ms, until stopped; the one thread that archives.
    void StartReading()
    {
        reading = true;
        reader = std::thread([this] {
            for (int n = 1; reading && n <= 2000; ++n) {
                const int desk = n % kDesks;
                SetSavePath((folders[desk] + "/bmp").c_str());
                desks[desk]->NoteArchived(ArchivePerson(n));
                archived = n;
                std::this_thread::sleep_for(std::chrono::milliseconds(40));
            }
        });
    }
    void StopReading()
    {
        reading = false;
        if (reader.joinable())
            reader.join();
    }

    // The manager lists the blacklist every 50 ms, reconnecting as a manager does.
    void StartListing()
    {
        listing = true;
        lister = std::thread([this] {
            std::unique_ptr<PgConnection> connection;
            for (int n = 0; listing && n < 2000; ++n) {
                if (!connection || !connection->connected())
                    connection = std::make_unique<PgConnection>(Site("chief"), PgSessionOptions{.connectTimeoutS = 1});
                if (LoadServerBlacklist(*connection))
                    ++listed;
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
    }
    void StopListing()
    {
        listing = false;
        if (lister.joinable())
            lister.join();
    }

    void TearDown() override
    {
        StopReading();
        StopListing();
        desks.clear();
    }

    // The primary stops hard with reads going on; the desks notice; the standby takes
    // over; every desk is connected to it within 30 s and all reads are there once.
    void FailOver()
    {
        StartListing();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const long long committed = Count(*watcher, "SELECT count(*) FROM vossa.vossa_reads");
        ASSERT_TRUE(primary.stopHard());
        // The standby, cut off before, lacks reads the desks have already seen committed.
        {
            PgConnection behind(standby->connection(), {.target = PgTarget::PreferStandby});
            EXPECT_LT(Count(behind, "SELECT count(*) FROM vossa.vossa_reads"), committed);
        }
        ASSERT_TRUE(WaitFor([&] { return AllDesks([](const StationStore& d) { return d.Status().link == Link::Failed; }); },
                            10000));
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const int listedBefore = listed;
        ASSERT_TRUE(standby->promote());
        const auto promoted = Clock::now();
        PgConnection admin(standby->connection());
        ASSERT_TRUE(admin.connected());
        ASSERT_TRUE(WaitFor([&] {
            return Count(admin, "SELECT count(DISTINCT application_name) FROM pg_stat_activity"
                                " WHERE application_name LIKE 'tamsik: Desk %'") == kDesks &&
                   AllDesks([](const StationStore& d) { return d.Status().link == Link::Connected; });
        }, 30000));
        EXPECT_LT(Clock::now() - promoted, std::chrono::seconds(30));
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        StopReading();
        ASSERT_TRUE(WaitFor([&] { return listed > listedBefore; }, 10000)) << "the manager lists again";
        StopListing();

        // Each read once: those the old primary had not passed on come again from the
        // desks' rings, those made while no server wrote from their outboxes.
        ASSERT_TRUE(WaitFor([&] { return Count(admin, "SELECT count(*) FROM vossa.vossa_reads") >= archived; }, 20000));
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        EXPECT_EQ(Count(admin, "SELECT count(*) FROM vossa.vossa_reads"), archived);
        EXPECT_EQ(Count(admin, "SELECT count(DISTINCT (desk_id, stamp, id_number)) FROM vossa.vossa_reads"), archived);
        for (const std::string& folder : folders)
            EXPECT_EQ(ReadOutbox(folder).WaitingReads(), 0);
    }

    PgTestServer primary;
    std::unique_ptr<PgTestServer> standby;
    TempDir root{true};
    std::vector<std::string> folders;
    std::vector<std::unique_ptr<StationStore>> desks;
    std::unique_ptr<PgConnection> manager;
    std::unique_ptr<PgConnection> watcher; // the primary's superuser, for what the test looks at
    std::thread reader, lister;
    std::atomic<bool> reading{false}, listing{false};
    std::atomic<int> archived{0}, listed{0};
};

} // namespace

// Asynchronous: the standby has fallen behind when the primary fails; the entry it lacks
// is on every desk, which stops following, keeps its list and shows it, until the
// administrator confirms the new primary and the desks give the entry back.
TEST_F(Failover, AnEventTheStandbyLackedIsHistoryBehindUntilConfirmed)
{
    StartSite(false);
    const std::string kept = PersonIdNumber(501), lost = PersonIdNumber(502);
    StartReading();
    ASSERT_EQ(AddServerBlacklistEntry(*manager, {kept, "2026-03-01 08:00:00 ; 复制"}, ""), ServerAddResult::Added);
    PgConnection standbyView(standby->connection(), {.target = PgTarget::PreferStandby});
    ASSERT_TRUE(CaughtUp(*watcher, standbyView));
    ASSERT_TRUE(standby->configure("primary_conninfo = ''"));
    ASSERT_TRUE(WaitFor([&] { return Count(*watcher, "SELECT count(*) FROM pg_stat_replication") == 0; }, 10000));
    ASSERT_EQ(AddServerBlacklistEntry(*manager, {lost, "2026-03-01 08:01:00 ; 未复制"}, ""), ServerAddResult::Added);
    ASSERT_TRUE(WaitFor([&] { return AllList(lost); }, 5000));

    FailOver();
    PgConnection admin(standby->connection());
    EXPECT_TRUE(AllDesks([](const StationStore& d) { return d.Status().stop == FollowStop::HistoryBehind; }));
    EXPECT_EQ(StoreStatusText(desks[0]->Status(), 0), FollowStopText(FollowStop::HistoryBehind));
    EXPECT_EQ(Count(admin, "SELECT count(*) FROM vossa.vossa_blacklist WHERE id_number = " + Quoted(lost)), 0);
    EXPECT_TRUE(AllList(kept) && AllList(lost));

    QProcess confirm;
    confirm.start(SUITE_BIN_DIR "/storeadmin",
                  {"-h", QString::fromStdString(standby->host()), "-U", "vossa", "-d", "postgres", "confirm-restore"});
    ASSERT_TRUE(confirm.waitForFinished(20000));
    ASSERT_EQ(confirm.exitCode(), 0) << confirm.readAllStandardError().toStdString();
    EXPECT_TRUE(WaitFor([&] { return AllDesks(InStep); }, 10000));
    EXPECT_TRUE(WaitFor([&] {
        return Count(admin, "SELECT count(*) FROM vossa.vossa_blacklist WHERE id_number IN (" + Quoted(kept) + ", " +
                                Quoted(lost) + ")") == 2;
    }, 10000));
    EXPECT_TRUE(AllList(kept) && AllList(lost));
}

// Synchronous events: an entry the standby has not received never commits, so no desk
// applies it, and after the failover nothing is behind; the reads, asynchronous, all come.
TEST_F(Failover, WithSynchronousEventsNothingGoesBack)
{
    StartSite(true);
    const std::string listed = PersonIdNumber(601), pending = PersonIdNumber(602);
    StartReading();
    ASSERT_EQ(AddServerBlacklistEntry(*manager, {listed, "2026-03-01 08:00:00 ; 同步"}, ""), ServerAddResult::Added);
    ASSERT_TRUE(WaitFor([&] { return AllList(listed); }, 5000));
    // Cut off, as a standby that fell behind; it names no standby of its own for when it
    // is promoted, as a failover manager sees to.
    ASSERT_TRUE(standby->configure("primary_conninfo = ''\nsynchronous_standby_names = ''"));
    ASSERT_TRUE(WaitFor([&] { return Count(*watcher, "SELECT count(*) FROM pg_stat_replication") == 0; }, 10000));
    // Reads still commit on the primary alone, and the standby lacks them.
    const int before = archived;
    ASSERT_TRUE(WaitFor([&] { return Count(*watcher, "SELECT count(*) FROM vossa.vossa_reads") > before; }, 10000));
    auto adding = std::async(std::launch::async, [&] {
        return AddServerBlacklistEntry(*manager, {pending, "2026-03-01 08:01:00 ; 等待"}, "");
    });
    EXPECT_EQ(adding.wait_for(std::chrono::seconds(1)), std::future_status::timeout);
    EXPECT_FALSE(std::any_of(folders.begin(), folders.end(), [&](const std::string& f) { return Listed(f, pending); }));

    FailOver();
    EXPECT_EQ(adding.get(), ServerAddResult::Failed);
    PgConnection admin(standby->connection());
    EXPECT_TRUE(WaitFor([&] { return AllDesks(InStep); }, 5000));
    EXPECT_TRUE(AllList(listed));
    EXPECT_FALSE(std::any_of(folders.begin(), folders.end(), [&](const std::string& f) { return Listed(f, pending); }));
    EXPECT_EQ(Count(admin, "SELECT count(*) FROM vossa.vossa_blacklist WHERE id_number = " + Quoted(pending)), 0);
}
