// The station's store thread against a real server: two desks share one blacklist and
// one archive, and reads made while the server is away all arrive, once and in order.
#include "pg_test_server.h"
#include "store_fixture.h"

#include "profile.h"
#include "read_outbox.h"
#include "station_store.h"
#include "store_blacklist.h"
#include "store_query.h"
#include "store_schema.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>

namespace {

bool Listed(const std::string& stationDir, const std::string& number)
{
    char value[64];
    GetPrivateProfileString("BlackList", number.c_str(), "NOTBLACK", value, sizeof value,
                            (stationDir + "/blacklist.txt").c_str());
    return std::string(value) != "NOTBLACK";
}

bool InStep(const StationStore& store)
{
    const StationStoreStatus status = store.Status();
    return status.link == StationStoreStatus::Link::Connected && status.blacklistInStepAtMs > 0;
}

// A station folder below the test's folder, with its save folder.
std::string MakeStation(const TempDir& root, const std::string& name)
{
    const std::string folder = root.file(name);
    CreateOneDirectory(folder);
    CreateOneDirectory(folder + "/bmp");
    return folder;
}

std::vector<std::string> ServerNumbersInArrivalOrder(PgConnection& connection)
{
    std::vector<std::string> numbers;
    const PgResult result = connection.exec("SELECT id_number FROM vossa_reads ORDER BY id");
    for (int row = 0; row < result.rows(); ++row)
        numbers.push_back(result.text(row, 0));
    return numbers;
}

} // namespace

TEST(StationStore, TwoDesksFollowOneBlacklistAndShowUpInOneQuery)
{
    PgTestServer server;
    ASSERT_EQ(server.error(), "");
    TempDir root(true);
    const std::string north = MakeStation(root, "north");
    const std::string south = MakeStation(root, "south");
    LoadSettings();
    StationStore northStore({server.connection(), "North"}, north, north + "/bmp/", 100);
    StationStore southStore({server.connection(), "South"}, south, south + "/bmp/", 100);

    PgConnection manager(server.connection());
    ASSERT_TRUE(manager.connected());
    ASSERT_TRUE(UpgradeStoreSchema(manager).ok());
    const std::string number = PersonIdNumber(7);
    // Give both stations time to join before the change.
    ASSERT_TRUE(WaitFor([&] { return InStep(northStore) && InStep(southStore); }, 10000));
    ASSERT_EQ(AddServerBlacklistEntry(manager, {number, "2026-03-01 08:00:00 ; test"}, ""), ServerAddResult::Added);
    const auto listedAt = std::chrono::steady_clock::now();
    EXPECT_TRUE(WaitFor([&] { return Listed(north, number) && Listed(south, number); }, 5000));
    EXPECT_LT(std::chrono::steady_clock::now() - listedAt, std::chrono::seconds(5));

    ASSERT_EQ(DeleteServerBlacklistEntry(manager, number, ""), true);
    EXPECT_TRUE(WaitFor([&] { return !Listed(north, number) && !Listed(south, number); }, 5000));

    SetSavePath((north + "/bmp").c_str());
    ArchivePerson(1);
    SetSavePath((south + "/bmp").c_str());
    ArchivePerson(2);
    StoreQueryCriteria all;
    all.start = SystemTime{2000, 1, 0, 1, 0, 0, 0, 0};
    all.end = SystemTime{2100, 1, 0, 1, 0, 0, 0, 0};
    ASSERT_TRUE(WaitFor([&] { return CountStoreReads(manager, all) == 2; }, 10000));
    const auto rows = LoadStoreReadsAfter(manager, all, std::nullopt, 40);
    ASSERT_TRUE(rows && rows->size() == 2);
    std::set<std::string> stations = {(*rows)[0].station, (*rows)[1].station};
    EXPECT_EQ(stations, (std::set<std::string>{"North", "South"}));
}

TEST(StationStore, ReadsMadeWhileTheServerIsAwayAllArriveOnceInOrder)
{
    PgTestServer server;
    ASSERT_EQ(server.error(), "");
    {
        PgConnection setup(server.connection());
        ASSERT_TRUE(setup.connected() && UpgradeStoreSchema(setup).ok());
    }
    TempDir root(true);
    const std::string desk = MakeStation(root, "desk");
    LoadSettings();
    SetSavePath((desk + "/bmp").c_str());
    SetMaxCount(100);
    StationStore store({server.connection(), "Desk"}, desk, desk + "/bmp/", 100);

    ASSERT_TRUE(server.stop());
    for (int n = 1; n <= 50; ++n)
        ArchivePerson(n);
    ASSERT_TRUE(server.start());

    PgConnection viewer(server.connection());
    ASSERT_TRUE(viewer.connected());
    EXPECT_TRUE(WaitFor([&] { return ServerNumber(viewer, "SELECT count(*) FROM vossa_reads") == 50; }, 20000));
    std::vector<std::string> expected;
    for (int n = 1; n <= 50; ++n)
        expected.push_back(PersonIdNumber(n));
    EXPECT_EQ(ServerNumbersInArrivalOrder(viewer), expected);
    EXPECT_TRUE(WaitFor([&] { return PendingOutboxFiles(desk).empty(); }, 5000));
}
