// The station's store thread against a real server: two desks share one blacklist and
// one archive, reads made while the server is away all arrive, once and in order, and the
// station's note of a new read brings it without reading the archive again. The outbox's
// sending in batches: each read stored once, a refused read kept aside without holding
// up the others, and the files of earlier versions still sent.
#include "pg_test_server.h"
#include "store_fixture.h"

#include "platform/profile.h"
#include "store/desk/read_outbox.h"
#include "store/desk/read_sender.h"
#include "store/desk/station_store.h"
#include "store/data/store_blacklist.h"
#include "store/query/store_query.h"
#include "store/schema/store_schema.h"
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
    const PgResult result = connection.exec("SELECT id_number FROM vossa.vossa_reads ORDER BY id");
    for (int row = 0; row < result.rows(); ++row)
        numbers.push_back(result.text(row, 0));
    return numbers;
}

std::vector<std::string> Numbers(std::initializer_list<int> persons)
{
    std::vector<std::string> numbers;
    for (int n : persons)
        numbers.push_back(PersonIdNumber(n));
    return numbers;
}

std::vector<StoredRead> PersonReads(std::initializer_list<int> persons)
{
    std::vector<StoredRead> reads;
    for (int n : persons)
        reads.push_back(PersonRead(n, SystemTime{2026, 3, 0, 2, 8, 0, 0, static_cast<uint16_t>(n)}));
    return reads;
}

// An outbox file as earlier versions wrote it, one read each.
std::string SingleReadFile(const StoredRead& read)
{
    std::string bytes = "VOSSA-READ 1\n" + read.stamp + read.baseMessage;
    const uint32_t addressSize = static_cast<uint32_t>(read.latestAddress.size());
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(static_cast<char>((addressSize >> shift) & 0xFF));
    return bytes + read.latestAddress + read.photo;
}

class OutboxSending : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(server.error(), "");
        ASSERT_TRUE(connection.connected() && UpgradeStoreSchema(connection).ok());
        desk = TestDesk(connection, "Desk");
        CreateOneDirectory(OutboxFolder(station));
    }
    SendOutcome Send(ReadOutbox& outbox) { return SendOutbox(connection, desk, outbox, std::chrono::steady_clock::now()); }
    long long ServerReads() { return ServerNumber(connection, "SELECT count(*) FROM vossa.vossa_reads"); }

    PgTestServer server;
    PgConnection connection{server.connection()};
    StoreDesk desk;
    TempDir root{true};
    const std::string station = root.path().string();
};

} // namespace

// The files of earlier versions and new ones, with reads sent again (as after a crash
// between the server's commit and a file's removal), go together, each read stored once.
TEST_F(OutboxSending, EveryReadIsStoredOnceWhateverTimesItIsSent)
{
    const std::vector<StoredRead> reads = PersonReads({1, 2, 3, 4});
    WriteFileAtomic(OutboxFolder(station) + "000000000001.read", SingleReadFile(reads[0]));
    WriteFileAtomic(OutboxFolder(station) + "000000000002.read", SingleReadFile(reads[1]));
    {
        ReadOutbox outbox(station);
        EXPECT_EQ(outbox.WaitingReads(), 2);
        ASSERT_TRUE(outbox.Add(reads, {4, reads[3].stamp}));
        ASSERT_TRUE(outbox.Add(std::span(reads).subspan(2), {4, reads[3].stamp}));
        EXPECT_EQ(outbox.WaitingReads(), 8);
        const SendOutcome sent = Send(outbox);
        EXPECT_FALSE(sent.unreachable) << sent.failure.reason;
        EXPECT_EQ(sent.sent, 8);
        EXPECT_EQ(outbox.WaitingReads(), 0);
    }
    EXPECT_EQ(ServerNumbersInArrivalOrder(connection), Numbers({1, 2, 3, 4}));
    EXPECT_TRUE(ReadOutbox(station).WaitingReads() == 0);

    ReadOutbox outbox(station);
    ASSERT_TRUE(outbox.Add(reads, {4, reads[3].stamp}));
    EXPECT_EQ(Send(outbox).sent, 4);
    EXPECT_EQ(ServerReads(), 4);
}

// A read the server refuses for its own data (here a check the administrator added) is
// kept aside in "<file>.refused"; the reads before and after it in its batch are stored,
// in order, and so is the next file.
TEST_F(OutboxSending, ARefusedReadInABatchIsKeptAsideAndTheOthersStored)
{
    ASSERT_TRUE(connection.exec(("ALTER TABLE vossa.vossa_reads ADD CONSTRAINT refuse_three CHECK (id_number <> '" +
                                 PersonIdNumber(3) + "')").c_str()).ok());
    const std::vector<StoredRead> reads = PersonReads({1, 2, 3, 4, 5});
    ReadOutbox outbox(station);
    ASSERT_TRUE(outbox.Add(std::span(reads).first(4), {4, reads[3].stamp}));
    ASSERT_TRUE(outbox.Add(std::span(reads).last(1), {5, reads[4].stamp}));
    const std::string refusedFile = outbox.Waiting().front().path + ".refused";
    const SendOutcome sent = Send(outbox);
    EXPECT_FALSE(sent.unreachable) << sent.failure.reason;
    EXPECT_EQ(sent.sent, 4);
    EXPECT_EQ(ServerNumbersInArrivalOrder(connection), Numbers({1, 2, 4, 5}));
    EXPECT_TRUE(outbox.Waiting().empty());
    const auto kept = DecodeOutboxReads(ReadFileBytes(refusedFile).value_or(""));
    ASSERT_TRUE(kept && kept->size() == 1);
    EXPECT_EQ(kept->front().baseMessage, reads[2].baseMessage);
    EXPECT_TRUE(ReadOutbox(station).WaitingReads() == 0);
}

namespace {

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
    northStore.NoteArchived(ArchivePerson(1));
    SetSavePath((south + "/bmp").c_str());
    southStore.NoteArchived(ArchivePerson(2));
    StoreQueryCriteria all;
    all.start = SystemTime{2000, 1, 0, 1, 0, 0, 0, 0};
    all.end = SystemTime{2100, 1, 0, 1, 0, 0, 0, 0};
    ASSERT_TRUE(WaitFor([&] { return CountStoreReads(manager, all) == 2; }, 10000));
    const auto rows = LoadStoreReadsAfter(manager, all, std::nullopt, 40);
    ASSERT_TRUE(rows && rows->size() == 2);
    std::set<std::string> stations = {(*rows)[0].station, (*rows)[1].station};
    EXPECT_EQ(stations, (std::set<std::string>{"North", "South"}));
}

// The station's note brings a new read to the server without another reading of the
// archive; a read archived with nobody told (another program's change) still arrives.
TEST(StationStore, ANotedReadArrivesWithoutAWalkAndAnOutsideChangeIsSeen)
{
    PgTestServer server;
    ASSERT_EQ(server.error(), "");
    PgConnection viewer(server.connection());
    ASSERT_TRUE(viewer.connected() && UpgradeStoreSchema(viewer).ok());
    TempDir root(true);
    const std::string desk = MakeStation(root, "desk");
    LoadSettings();
    SetSavePath((desk + "/bmp").c_str());
    SetMaxCount(100);
    ArchivePerson(1);
    // An idle desk looks for a change from outside when it greets the server; here on a
    // clock of the test's own.
    const StationStorePeriods periods{.greet = std::chrono::milliseconds(300), .look = std::chrono::milliseconds(100),
                                      .lookAgain = std::chrono::milliseconds(50)};
    StationStore store({server.connection(), "Desk"}, desk, desk + "/bmp/", 100, periods);
    const auto serverHolds = [&](long long reads) {
        return WaitFor([&] { return ServerNumber(viewer, "SELECT count(*) FROM vossa.vossa_reads") == reads; }, 15000);
    };
    ASSERT_TRUE(serverHolds(1));
    const int walks = store.ArchiveWalks();
    EXPECT_EQ(walks, 1);

    store.NoteArchived(ArchivePerson(2));
    EXPECT_TRUE(serverHolds(2));
    EXPECT_EQ(store.ArchiveWalks(), walks);

    ArchivePerson(3);
    EXPECT_TRUE(serverHolds(3));
    EXPECT_EQ(store.ArchiveWalks(), walks + 1);
    EXPECT_EQ(ServerNumbersInArrivalOrder(viewer), Numbers({1, 2, 3}));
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
        store.NoteArchived(ArchivePerson(n));
    ASSERT_TRUE(server.start());

    PgConnection viewer(server.connection());
    ASSERT_TRUE(viewer.connected());
    EXPECT_TRUE(WaitFor([&] { return ServerNumber(viewer, "SELECT count(*) FROM vossa.vossa_reads") == 50; }, 20000));
    std::vector<std::string> expected;
    for (int n = 1; n <= 50; ++n)
        expected.push_back(PersonIdNumber(n));
    EXPECT_EQ(ServerNumbersInArrivalOrder(viewer), expected);
    EXPECT_TRUE(WaitFor([&] { return ReadOutbox(desk).WaitingReads() == 0; }, 5000));
}

// The card checks a read raised travel with it: through the outbox (a file of the format
// before checks still reads, without them) to the server's card_checks.
TEST_F(OutboxSending, TheCardChecksTravelWithTheRead)
{
    std::vector<StoredRead> reads = PersonReads({1, 2});
    reads[0].checks = "expired minor";
    const auto decoded = DecodeOutboxReads(EncodeOutboxReads(reads));
    ASSERT_TRUE(decoded && decoded->size() == 2);
    EXPECT_EQ((*decoded)[0].checks, "expired minor");
    EXPECT_EQ((*decoded)[1].checks, "");
    // The same batch as version 2 wrote it: no checks field.
    std::string older = EncodeOutboxReads(std::vector<StoredRead>{reads[1]});
    older.replace(0, 14, "VOSSA-READS 2\n");
    older.erase(14 + 4 + 16 + 256 + 4 + reads[1].latestAddress.size(), 4);
    const auto old = DecodeOutboxReads(older);
    ASSERT_TRUE(old && old->size() == 1);
    EXPECT_EQ(old->front().photo, reads[1].photo);

    ReadOutbox outbox(station);
    ASSERT_TRUE(outbox.Add(reads, {1, reads[0].stamp}));
    EXPECT_TRUE(Send(outbox).failure.ok());
    EXPECT_EQ(ServerNumber(connection, ("SELECT count(*) FROM vossa.vossa_reads WHERE card_checks = 'expired minor'"
                                        " AND id_number = '" + PersonIdNumber(1) + "'").c_str()),
              1);
}
