// The station's side of the store without a server: the [Store] settings, the outbox that
// copies archived reads in order (also across a lost progress file and a lapped ring, and
// from the station's notes without reading the archive again), and the blacklist mirror's
// text; the outbox of blacklist hits.
#include "settings_archive.h"
#include "common/files/archive_slots.h"
#include "store_fixture.h"

#include "store/desk/archive_capture.h"
#include "store/desk/hit_outbox.h"
#include "common/files/blacklist_file.h"
#include "platform/gbk.h"
#include "store/pg/pg_connection.h"
#include "store/pg/pg_hosts.h"
#include "platform/profile.h"
#include "store/desk/read_outbox.h"
#include "store/data/store_blacklist.h"
#include "store/pg/store_failure.h"
#include "common/record/settings.h"
#include "store/pg/store_settings.h"
#include "store/desk/desk_follow_state.h"
#include "common/files/password_store.h"
#include "rename_log.h"
#include "store/data/store_desk.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sys/stat.h>

namespace {

std::deque<ReadOutbox::File> Waiting(const std::string& stationDir) { return ReadOutbox(stationDir).Waiting(); }

// The ID numbers of the reads waiting in the outbox, oldest first.
std::vector<std::string> OutboxNumbers(const std::string& stationDir)
{
    std::vector<std::string> numbers;
    for (const ReadOutbox::File& file : Waiting(stationDir)) {
        const auto reads = DecodeOutboxReads(ReadFileBytes(file.path).value_or(""));
        EXPECT_TRUE(reads) << file.path;
        for (const StoredRead& read : reads.value_or(std::vector<StoredRead>{}))
            numbers.push_back(IdNumberFromBaseMessage(reinterpret_cast<const uint8_t*>(read.baseMessage.data())));
    }
    return numbers;
}

std::vector<std::string> Numbers(std::initializer_list<int> persons)
{
    std::vector<std::string> numbers;
    for (int n : persons)
        numbers.push_back(PersonIdNumber(n));
    return numbers;
}

class Outbox : public ::testing::Test {
protected:
    void SetUp() override
    {
        WriteStationSettings(dir.path().string(), "[Save]\nAutoSave=1\nMaxCount=5\n");
        CreateOneDirectory(dir.dir() + "bmp");
        LoadSettings();
    }
    // A capture as at the station's start: the outbox as the folder holds it and a walk of
    // the archive. Returns how many reads it copied, or -1 when a file could not be written.
    int Capture()
    {
        ReadOutbox outbox(station);
        const int before = outbox.WaitingReads();
        ArchiveCapture capture(outbox);
        capture.Follow(GetSavePath(), GetMaxCount());
        while (capture.Busy()) {
            if (!capture.Step())
                return -1;
        }
        return outbox.WaitingReads() - before;
    }

    TempDir dir{true};
    const std::string station = dir.path().string();
};

} // namespace

TEST(StoreSettings, SectionGivesConnectionAndStationAndAbsenceMeansFilesOnly)
{
    TempDir dir(true);
    EXPECT_FALSE(LoadStoreSettings(SettingsPath()).enabled());
    WriteStationSettings(dir.path().string(),
                         "[Store]\nConnection=host=/tmp dbname=vossa password=s3cret\nStation=" + GbkFromUtf8("南门 2") + "\n");
    const StoreSettings settings = LoadStoreSettings(SettingsPath());
    EXPECT_TRUE(settings.enabled());
    EXPECT_EQ(settings.connection, "host=/tmp dbname=vossa password=s3cret");
    EXPECT_EQ(settings.station, "南门 2");
    WriteStationSettings(dir.path().string(), "[Store]\nConnection=dbname=vossa\n");
    EXPECT_FALSE(LoadStoreSettings(SettingsPath()).station.empty());
}

// A companion connects with its own login where the section names one, else with the desk's;
// its own key alone (a viewer's own machine) is a store too. A value too long to be read
// whole is not used, and says so.
TEST(StoreSettings, CompanionsUseTheirOwnLoginWhereGiven)
{
    TempDir dir(true);
    const struct {
        const char* section;
        const char* key;
        const char* connection; // "" = no store
    } cases[] = {
        {"Connection=user=desk\nManagerConnection=user=boss\n", kManagerConnectionKey, "user=boss"},
        {"Connection=user=desk\nManagerConnection=user=boss\n", kViewerConnectionKey, "user=desk"},
        {"Connection=user=desk\nViewerConnection=user=eyes\n", kViewerConnectionKey, "user=eyes"},
        {"ViewerConnection=user=eyes\n", kViewerConnectionKey, "user=eyes"},
        {"ManagerConnection=user=boss\n", kManagerConnectionKey, "user=boss"},
        {"ManagerConnection=user=boss\n", kViewerConnectionKey, ""},
    };
    for (const auto& c : cases) {
        WriteStationSettings(dir.path().string(), std::string("[Store]\n") + c.section);
        const StoreSettings settings = LoadCompanionStoreSettings(SettingsPath(), c.key);
        EXPECT_EQ(settings.connection, c.connection) << c.section;
        EXPECT_FALSE(settings.tooLong);
    }
    WriteStationSettings(dir.path().string(), "[Store]\nViewerConnection=user=" + std::string(5000, 'e') + "\n");
    const StoreSettings tooLong = LoadCompanionStoreSettings(SettingsPath(), kViewerConnectionKey);
    EXPECT_FALSE(tooLong.enabled());
    EXPECT_TRUE(tooLong.tooLong);
}

TEST(StoreSettings, StationSaveKeepsTheFilesModeAndTheStoreSection)
{
    TempDir dir(true);
    WriteStationSettings(dir.path().string(), "[Store]\nConnection=dbname=vossa password=s3cret\nStation=A\n");
    ASSERT_EQ(chmod("Vossa.ini", 0600), 0);
    LoadSettings();
    SetSound(0);
    ASSERT_TRUE(SaveSettings());
    struct stat info {};
    ASSERT_EQ(stat("Vossa.ini", &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(LoadStoreSettings(SettingsPath()).connection, "dbname=vossa password=s3cret");
}

TEST(StoreSettings, ABadConnectionStringIsNeverQuotedInTheError)
{
    for (const char* bad : {"password=s3cret dbname", "host='s3cret", "postgresql://u:s3cret@[::1"}) {
        const PgConnection connection(bad);
        EXPECT_FALSE(connection.connected()) << bad;
        EXPECT_EQ(connection.connectError().find("s3cret"), std::string::npos) << connection.connectError();
    }
    // A server that is not there: libpq's message names the socket, not the password.
    const PgConnection away("host=/nonexistent-socket-dir dbname=x password=s3cret connect_timeout=1");
    EXPECT_FALSE(away.connected());
    EXPECT_EQ(away.connectError().find("s3cret"), std::string::npos) << away.connectError();
}

// A server list is tried one server at a time: host, hostaddr and port lists pair up
// entry by entry, one port serves all, and lists that do not pair go to libpq whole.
TEST(ServerList, EachServerOfTheListIsOneEntry)
{
    struct Case {
        const char *host, *hostaddr, *port;
        std::optional<std::vector<PgHost>> entries;
    };
    const auto entries = [](std::vector<PgHost> list) { return std::optional(list); };
    const Case cases[] = {
        {"", "", "", entries({{"", "", ""}})},
        {"db1", "", "", entries({{"db1", "", ""}})},
        {"db1,db2", "", "5432", entries({{"db1", "", "5432"}, {"db2", "", "5432"}})},
        {"db1,db2", "", "5432,5433", entries({{"db1", "", "5432"}, {"db2", "", "5433"}})},
        {"/run/a,/run/b", "", "", entries({{"/run/a", "", ""}, {"/run/b", "", ""}})},
        {"db1,db2", "10.0.0.1,10.0.0.2", "", entries({{"db1", "10.0.0.1", ""}, {"db2", "10.0.0.2", ""}})},
        {"", "10.0.0.1,10.0.0.2", "1,2", entries({{"", "10.0.0.1", "1"}, {"", "10.0.0.2", "2"}})},
        {"db1,,db3", "", "", entries({{"db1", "", ""}, {"", "", ""}, {"db3", "", ""}})},
        {"db1,db2,db3", "", "1,2", std::nullopt},
        {"db1,db2", "10.0.0.1", "", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<std::vector<PgHost>> split = SplitHostList(c.host, c.hostaddr, c.port);
        ASSERT_EQ(split.has_value(), c.entries.has_value()) << c.host << " / " << c.hostaddr << " / " << c.port;
        if (!split)
            continue;
        ASSERT_EQ(split->size(), c.entries->size()) << c.host;
        for (size_t i = 0; i < split->size(); ++i) {
            EXPECT_EQ((*split)[i].host, (*c.entries)[i].host) << c.host << " #" << i;
            EXPECT_EQ((*split)[i].hostaddr, (*c.entries)[i].hostaddr) << c.host << " #" << i;
            EXPECT_EQ((*split)[i].port, (*c.entries)[i].port) << c.host << " #" << i;
        }
    }
    EXPECT_EQ(SessionAttrsFor(PgTarget::Primary, "prefer-standby"), "read-write");
    EXPECT_EQ(SessionAttrsFor(PgTarget::PreferStandby, ""), "prefer-standby");
    EXPECT_EQ(SessionAttrsFor(PgTarget::PreferStandby, "read-write"), "read-write");
}

TEST_F(Outbox, CopiesTheWholeRingFirstThenEachNewReadInOrder)
{
    ArchivePerson(1);
    ArchivePerson(2);
    EXPECT_EQ(Capture(), 2);
    EXPECT_EQ(Capture(), 0);
    ArchivePerson(3);
    ArchivePerson(4);
    EXPECT_EQ(Capture(), 2);
    EXPECT_EQ(OutboxNumbers(station), Numbers({1, 2, 3, 4}));

    const auto reads = DecodeOutboxReads(ReadFileBytes(Waiting(station).back().path).value_or(""));
    ASSERT_TRUE(reads && reads->size() == 2);
    EXPECT_EQ(reads->back().photo, PersonPhoto(4));
    EXPECT_EQ(reads->back().stamp.size(), 16u);
}

TEST_F(Outbox, FollowsTheRingRoundAndCopiesAllOfItWhenLapped)
{
    for (int n = 1; n <= 4; ++n)
        ArchivePerson(n);
    EXPECT_EQ(Capture(), 4);
    // Slots 5, 1, 2: round the ring of five.
    for (int n = 5; n <= 7; ++n)
        ArchivePerson(n);
    EXPECT_EQ(Capture(), 3);
    EXPECT_EQ(OutboxNumbers(station), Numbers({1, 2, 3, 4, 5, 6, 7}));

    // Six more reads overtake the last one copied: the five the ring still holds come,
    // oldest first (the one the ring lost is lost to the station as well).
    for (int n = 8; n <= 13; ++n)
        ArchivePerson(n);
    EXPECT_EQ(Capture(), 5);
    EXPECT_EQ(OutboxNumbers(station), Numbers({1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13}));
}

// A crash between a file and the progress, or a progress file lost, copies reads again
// into new files after the waiting ones: the server keeps each read once, and no waiting
// file is ever written over.
TEST_F(Outbox, ACrashBeforeTheProgressOrALostProgressCopiesAgainAfterTheWaitingFiles)
{
    ArchivePerson(1);
    EXPECT_EQ(Capture(), 1);
    const std::string before = ReadFileBytes(OutboxProgressPath(station)).value_or("");
    ArchivePerson(2);
    EXPECT_EQ(Capture(), 1);
    const auto waitingBytes = [&] {
        std::vector<std::string> files;
        for (const ReadOutbox::File& file : Waiting(station))
            files.push_back(file.path + ReadFileBytes(file.path).value_or(""));
        return files;
    };
    std::vector<std::string> waiting = waitingBytes();

    // As if the station died after writing the outbox file and before the progress.
    WriteFileAtomic(OutboxProgressPath(station), before);
    EXPECT_EQ(Capture(), 1);
    EXPECT_EQ(OutboxNumbers(station), Numbers({1, 2, 2}));
    std::vector<std::string> now = waitingBytes();
    EXPECT_TRUE(std::equal(waiting.begin(), waiting.end(), now.begin()));

    DeleteFileIfPresent(OutboxProgressPath(station));
    EXPECT_EQ(Capture(), 2);
    EXPECT_EQ(OutboxNumbers(station), Numbers({1, 2, 2, 1, 2}));
    waiting = std::move(now);
    now = waitingBytes();
    EXPECT_TRUE(std::equal(waiting.begin(), waiting.end(), now.begin()));
}

TEST_F(Outbox, FolderFilesAndProgressAreTheOwnersOnly)
{
    ArchivePerson(1);
    ArchivePerson(2);
    ASSERT_EQ(Capture(), 2);
    const auto mode = [](const std::string& path) {
        struct stat info {};
        stat(path.c_str(), &info);
        return info.st_mode & 07777;
    };
    EXPECT_EQ(mode(OutboxFolder(station)), 0700u);
    EXPECT_EQ(mode(OutboxProgressPath(station)), 0600u);
    for (const ReadOutbox::File& file : Waiting(station))
        EXPECT_EQ(mode(file.path), 0600u) << file.path;
}

// After the walk at the start, the station's notes bring each new read without another
// reading of the index; an index changed from outside (here: archived with nobody told)
// is walked again once a second look still finds it changed.
TEST_F(Outbox, NotedReadsAreCopiedWithoutAWalkAndAnOutsideChangeIsWalked)
{
    ArchivePerson(1);
    ReadOutbox outbox(station);
    ArchiveCapture capture(outbox);
    capture.Follow(GetSavePath(), GetMaxCount());
    while (capture.Busy())
        ASSERT_TRUE(capture.Step());
    EXPECT_EQ(capture.Walks(), 1);

    capture.Noted({ArchivePerson(2), ArchivePerson(3)});
    capture.LookForOutsideChange();
    capture.LookForOutsideChange();
    while (capture.Busy())
        ASSERT_TRUE(capture.Step());
    EXPECT_EQ(capture.Walks(), 1);
    EXPECT_EQ(OutboxNumbers(station), Numbers({1, 2, 3}));
    const auto reads = DecodeOutboxReads(ReadFileBytes(outbox.Waiting().back().path).value_or(""));
    ASSERT_TRUE(reads && reads->size() == 2);
    EXPECT_EQ(reads->back().photo, PersonPhoto(3));

    ArchivePerson(4);
    capture.LookForOutsideChange();
    EXPECT_FALSE(capture.Busy());
    capture.LookForOutsideChange();
    while (capture.Busy())
        ASSERT_TRUE(capture.Step());
    EXPECT_EQ(capture.Walks(), 2);
    // A note of a read archived after another that nobody told of is not taken alone.
    ArchivePerson(5);
    capture.Noted({ArchivePerson(6)});
    while (capture.Busy())
        ASSERT_TRUE(capture.Step());
    EXPECT_EQ(capture.Walks(), 3);
    EXPECT_EQ(OutboxNumbers(station), Numbers({1, 2, 3, 4, 5, 6}));
    // Nothing changed: a look reads nothing.
    capture.LookForOutsideChange();
    capture.LookForOutsideChange();
    EXPECT_FALSE(capture.Busy());
}

// A walk copies from one reading of the index; reads the ring overwrites meanwhile come
// from the station's notes after it, so the old reads and the new are all copied.
TEST_F(Outbox, TheRingOverwritingDuringAWalkLosesNothing)
{
    WriteStationSettings(station, "[Save]\nAutoSave=1\nMaxCount=6\n");
    LoadSettings();
    for (int n = 1; n <= 6; ++n)
        ArchivePerson(n);
    ReadOutbox outbox(station);
    ArchiveCapture capture(outbox, 2);
    capture.Follow(GetSavePath(), GetMaxCount());
    ASSERT_TRUE(capture.Step());
    EXPECT_EQ(OutboxNumbers(station), Numbers({1, 2}));
    // Slots 1 to 3 are overwritten, the third before the walk reaches it.
    std::vector<ArchiveAddition> notes;
    for (int n = 7; n <= 9; ++n)
        notes.push_back(ArchivePerson(n));
    capture.Noted(std::move(notes));
    while (capture.Busy())
        ASSERT_TRUE(capture.Step());
    EXPECT_EQ(capture.Walks(), 1);
    EXPECT_EQ(OutboxNumbers(station), Numbers({1, 2, 3, 4, 5, 6, 7, 8, 9}));
    // And a capture at a restart finds nothing more to copy.
    EXPECT_EQ(Capture(), 0);
}

// libpq's refusals, as older and newer libpq word them, sorted by their SQLSTATE first.
TEST(SessionName, TellsTheProgramAndTheDeskApartInPrintableAscii)
{
    const std::string id = "3f2a9c1e-5b7d-4c3e-9a1f-0123456789ab";
    const struct {
        const char* program;
        std::string deskId;
        const char* label;
        std::string name;
    } cases[] = {
        {"tamsik", id, "Gate 2", "tamsik 3f2a9c1e Gate 2"},
        {"tamsik", id, "南门 2", "tamsik 3f2a9c1e \\5357\\95e8 2"},
        // A companion in a folder without a desk identity; a backslash is doubled; a
        // character beyond four hex digits; a tab is no printable character.
        {"norlen", "", "a\\b", "norlen a\\\\b"},
        {"blacklist", id, "\U0001F600\t", "blacklist 3f2a9c1e \\+01f600\\0009"},
        {"storeimport", id, "", "storeimport 3f2a9c1e"},
        // Cut at 63 bytes on a whole character, never inside an escape.
        {"tamsik", id, "北京市朝阳区第一人民医院门诊楼", "tamsik 3f2a9c1e \\5317\\4eac\\5e02\\671d\\9633\\533a\\7b2c\\4e00\\4eba"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string name = SessionName(c.program, c.deskId, c.label);
        EXPECT_EQ(name, c.name);
        EXPECT_LE(name.size(), 63u);
    }
}

TEST(StoreFailureSorting, ConnectRefusalsAreSortedByTheirState)
{
    const struct {
        const char* message;
        StoreProblem problem;
    } cases[] = {
        {"FATAL:  28P01: password authentication failed for user \"desk\"", StoreProblem::WrongPassword},
        {"connection to server on socket \"/s/.s.PGSQL.5432\" failed: FATAL:  28000: role \"x\" does not exist",
         StoreProblem::LoginRefused},
        {"connection to server at \"db\" (10.0.0.1), port 5432 failed: FATAL:  3D000: database \"v\" does not exist",
         StoreProblem::LoginRefused},
        {"connection to server at \"db\", port 5432 failed: Connection refused", StoreProblem::Unreachable},
        {"SSL error: certificate verify failed", StoreProblem::Certificate},
        // A connection the server ended reads as a TLS error too: it is no certificate's fault.
        {"FATAL:  57P01: terminating connection due to administrator command\nSSL SYSCALL error: EOF detected",
         StoreProblem::Terminated},
        {"server closed the connection unexpectedly\nSSL SYSCALL error: EOF detected", StoreProblem::Unreachable},
        {"terminating connection due to administrator command\nserver closed the connection unexpectedly",
         StoreProblem::Terminated},
        {"FATAL:  57P03: the database system is starting up", StoreProblem::Restarting},
        {"FATAL:  the database system is shutting down", StoreProblem::Restarting},
    };
    for (const auto& c : cases) {
        const StoreFailure failure = ConnectFailure(c.message);
        EXPECT_EQ(failure.problem, c.problem) << c.message;
        EXPECT_EQ(failure.reason, c.message);
    }
    EXPECT_EQ(StoreFailureMessage({StoreProblem::WrongPassword, "why"}), "数据库密码错误\nwhy");
    EXPECT_EQ(StoreFailureMessage({StoreProblem::Failed, ""}), "数据库操作失败");
}

// Each file the station folder's programs replace is synced, renamed and its folder synced,
// in that order: the archive's photo and index, the settings, the blacklist, the password,
// the outbox's file and progress, and the desk's place in the blacklist history.
TEST(DurableFiles, EveryFileTheDeskReplacesOutlivesAPowerCut)
{
    TempDir dir(true);
    const std::string station = dir.path().string();
    WriteStationSettings(station, "[Save]\nAutoSave=1\nMaxCount=5\n");
    CreateOneDirectory(dir.dir() + "bmp");
    LoadSettings();
    ArchivePerson(1);
    const std::vector<StoredRead> reads = {PersonRead(2, GetLocalTime())};
    RenameLog log;
    ASSERT_TRUE(ArchiveLastRead(SettingsArchive()).archived);
    ASSERT_TRUE(SaveSettings());
    ASSERT_EQ(AddBlacklistEntry(PersonIdNumber(1).c_str(), "r").status, BlacklistAddStatus::Added);
    ASSERT_TRUE(DeleteBlacklistEntry(PersonIdNumber(1).c_str()));
    ASSERT_EQ(StorePassword("pw", "pw"), 1);
    ASSERT_TRUE(ReadOutbox(station).Add(reads, {2, reads[0].stamp}));
    ASSERT_TRUE(SaveFollowState(station, FollowState{"store", 1, 1, "f"}));
    EXPECT_EQ(RenameLog::Replaced(),
              (std::vector<std::string>{"P" + PersonIdNumber(1) + "_00002.bmp", "persons.txt", "Vossa.ini",
                                        "blacklist.txt", "blacklist.txt", "Config.dat", "000000000001.read",
                                        "store_progress.txt", "store_follow.txt"}));
}

// A hit's file holds it whole, owner-only; numbers go on past sent and refused files (a
// restart never gives a number again), and a damaged file is no hit.
TEST(HitOutbox, HitsAreKeptWholeOwnerOnlyAndNumberedOnward)
{
    TempDir root;
    const std::string station = root.path().string();
    const StoredRead read = PersonRead(50, SystemTime{2026, 3, 0, 2, 9, 0, 0, 0});
    const BlacklistHit hit{read.stamp, read.baseMessage, std::string("BM\0\r\nphoto", 10), "2026-03-01 08:00:00 ; x"};
    HitOutbox outbox(station);
    ASSERT_EQ(outbox.Add(hit), 1);
    ASSERT_EQ(outbox.Add(hit), 2);
    ASSERT_EQ(outbox.Add(hit), 3);
    const std::optional<BlacklistHit> loaded = outbox.Load(1);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(std::tie(loaded->stamp, loaded->baseMessage, loaded->photo, loaded->entryValue),
              std::tie(hit.stamp, hit.baseMessage, hit.photo, hit.entryValue));
    struct stat info {};
    stat(HitOutboxFolder(station).c_str(), &info);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    stat((HitOutboxFolder(station) + "000000000001.hit").c_str(), &info);
    EXPECT_EQ(info.st_mode & 07777, 0600u);

    outbox.Sent(1);
    outbox.Refused(3);
    EXPECT_EQ(outbox.Waiting(), std::vector<long long>{2});
    HitOutbox again(station);
    EXPECT_EQ(again.Waiting(), std::vector<long long>{2});
    EXPECT_EQ(again.Add(hit), 4);
    EXPECT_TRUE(FileExists(HitOutboxFolder(station) + "000000000003.hit.refused"));

    std::string damaged = EncodeHitFile(hit);
    damaged.resize(damaged.size() / 2);
    EXPECT_FALSE(DecodeHitFile(damaged));
    EXPECT_FALSE(DecodeHitFile(""));
}
