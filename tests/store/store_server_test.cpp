// The store on a real server: schema versions, the blacklist with its local mirror, reads
// stored once, the viewer's queries and the importer.
#include "pg_test_server.h"
#include "store_fixture.h"

#include "common/files/archive_scan.h"
#include "platform/gbk.h"
#include "common/record/identity_record.h"
#include "platform/profile.h"
#include "store/desk/blacklist_follow.h"
#include "store/query/store_access_log.h"
#include "store/data/store_blacklist.h"
#include "store/data/store_import.h"
#include "store/query/store_query.h"
#include "store/data/store_reads.h"
#include "store/schema/store_schema.h"
#include "temp_dir.h"

#include <QProcess>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace {

// Gives each test its own server object and a connection whose store schema is already in place.
// The tests compare counts over whole tables, so they rely on starting from a store without rows.
class StoreServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each ASSERT leaves SetUp at once when it fails, and GoogleTest then skips the test body.
        // So connection is not used before it is known to be open, and no test runs on a store
        // without its schema.
        ASSERT_EQ(server.error(), "");
        connection = std::make_unique<PgConnection>(server.connection());
        ASSERT_TRUE(connection->connected()) << connection->connectError();
        ASSERT_TRUE(UpgradeStoreSchema(*connection).ok());
    }

    // Keep server declared before connection: members are destroyed in reverse order, so the
    // connection closes while the server object still exists.
    PgTestServer server;
    std::unique_ptr<PgConnection> connection;
};

// Builds a time in March 2026. The third field is the weekday, left at 0, and the day comes
// fourth. The casts are needed because braces refuse to narrow an int to uint16_t.
SystemTime At(int day, int hour, int minute, int second, int ms = 0)
{
    return SystemTime{2026, 3, 0, uint16_t(day), uint16_t(hour), uint16_t(minute), uint16_t(second), uint16_t(ms)};
}

} // namespace

TEST_F(StoreServer, SchemaIsCreatedOnceAndANewerOneIsNotTouched)
{
    // SetUp has already run the upgrade, so this is the second run. It must succeed and still
    // leave a single version row.
    EXPECT_TRUE(UpgradeStoreSchema(*connection).ok());
    EXPECT_EQ(ServerNumber(*connection, "SELECT count(*) FROM vossa.vossa_schema"), 1);
    EXPECT_EQ(ServerNumber(*connection, "SELECT version FROM vossa.vossa_schema"), kStoreSchemaVersion);

    // 99 plays a schema newer than this program knows, so the upgrade has to report failure
    // instead of going on.
    ASSERT_TRUE(connection->exec("UPDATE vossa.vossa_schema SET version = 99").ok());
    EXPECT_FALSE(UpgradeStoreSchema(*connection).ok());
}

// What the server says beside an answer reaches standard error, as psql shows it.
TEST_F(StoreServer, TheServersWarningsAndNoticesArePrinted)
{
    testing::internal::CaptureStderr();
    // Both messages come from one statement. Neither level aborts it, so exec still reports ok,
    // and they are expected in the order they were raised.
    ASSERT_TRUE(connection->exec("DO $$ BEGIN RAISE WARNING 'disk nearly full'; RAISE NOTICE 'all is well'; END $$").ok());
    const std::string printed = testing::internal::GetCapturedStderr();
    // The prefix is glibc's short name of the running program, so the expected text holds whatever
    // the test binary is called. The two blanks after each level are part of the message as libpq
    // formats it.
    EXPECT_EQ(printed, std::string(program_invocation_short_name) + ": WARNING:  disk nearly full\n" +
                           program_invocation_short_name + ": NOTICE:  all is well\n");
}

TEST_F(StoreServer, BlacklistAddFindDeleteTakeNumbersLiterally)
{
    // The number ends in a small x on purpose. The add, find and delete calls below mix x and X
    // and must all mean the same entry, which is listed with the capital.
    const BlacklistLine line{"91010219900101003x", "2026-03-01 08:00:00 ; 公安协查"};
    EXPECT_EQ(AddServerBlacklistEntry(*connection, {line.number, GbkFromUtf8(line.value)}, ""), ServerAddResult::Added);
    EXPECT_EQ(AddServerBlacklistEntry(*connection, {"91010219900101003X", "again"}, ""), ServerAddResult::AlreadyListed);
    EXPECT_EQ(FindServerBlacklistEntry(*connection, "91010219900101003X"), true);
    EXPECT_EQ(FindServerBlacklistEntry(*connection, "91010219900101003x"), true);

    // Quotes and SQL in a number are only text.
    EXPECT_EQ(FindServerBlacklistEntry(*connection, "1' OR '1'='1"), false);
    // Had the quotes been taken as SQL, the condition would hold for every row and the entry would
    // be gone. The count of 1 that follows shows it is still there.
    EXPECT_EQ(DeleteServerBlacklistEntry(*connection, "1' OR '1'='1", ""), false);
    EXPECT_EQ(ServerNumber(*connection, "SELECT count(*) FROM vossa.vossa_blacklist"), 1);

    const auto lines = LoadServerBlacklist(*connection);
    ASSERT_TRUE(lines);
    ASSERT_EQ(lines->size(), 1u);
    // The value is still the first one, so the refused second add did not overwrite it with
    // "again". It comes back in GBK, as it was handed over.
    EXPECT_EQ((*lines)[0].number, "91010219900101003X");
    EXPECT_EQ((*lines)[0].value, GbkFromUtf8("2026-03-01 08:00:00 ; 公安协查"));

    // The small x removes the entry listed with X; the second delete finds nothing left and
    // answers false.
    EXPECT_EQ(DeleteServerBlacklistEntry(*connection, "91010219900101003x", ""), true);
    EXPECT_EQ(DeleteServerBlacklistEntry(*connection, "91010219900101003X", ""), false);
}

TEST_F(StoreServer, AReadIsStoredOnceWhateverTimesItIsSent)
{
    // Stamp, message and photo stay the same for the first three calls, so only the desk decides
    // whether the read counts as new.
    const StoredRead read = PersonRead(1, At(2, 8, 0, 0, 123));
    EXPECT_EQ(StoreRead(*connection, TestDesk(*connection, "Gate 1"), read), StoreReadResult::Stored);
    EXPECT_EQ(StoreRead(*connection, TestDesk(*connection, "Gate 1"), read), StoreReadResult::AlreadyThere);
    // The same card at the same instant at another desk is another read.
    EXPECT_EQ(StoreRead(*connection, TestDesk(*connection, "Gate 2"), read), StoreReadResult::Stored);
    // A stamp that names no real day still goes in (at the epoch) instead of blocking.
    EXPECT_EQ(StoreRead(*connection, TestDesk(*connection, "Gate 1"), PersonRead(2, SystemTime{2026, 13, 0, 40, 0, 0, 0, 0})),
              StoreReadResult::Stored);
    // Three rows from four calls: person 1 at Gate 1 and at Gate 2, and person 2 with the
    // impossible date. The repeated send added none.
    EXPECT_EQ(ServerNumber(*connection, "SELECT count(*) FROM vossa.vossa_reads"), 3);
}

// A foreigner's card keeps its kind, English name and nationality on the server, and the
// viewer's name filter finds it by the English name typed without blanks, in any case.
TEST_F(StoreServer, OtherCardKindsAreStoredWithTheirFieldsAndFoundByTheEnglishName)
{
    CardFields fields;
    fields.kind = "I";
    fields.name = "林海";
    fields.englishName = "FAIRWEATHER, MORGAN LEE";
    fields.nationality = "GBR";
    fields.sex = "2";
    fields.birth = "19800101";
    fields.idNumber = "GBR110080010115";
    fields.validFrom = "20200101";
    fields.validTo = "20300101";
    fields.cardVersion = "01";
    fields.issuerCode = "1100";
    const BuiltMessage message = BuildBaseMessage(fields);
    ASSERT_EQ(message.error, "");
    StoredRead read;
    const SystemTime time = At(3, 9, 0, 0);
    // A StoredRead carries the stamp and the base message as raw bytes, so both are copied with
    // their explicit sizes; they may hold zero bytes, at which a plain C string would end.
    read.stamp.assign(reinterpret_cast<const char*>(&time), sizeof time);
    read.baseMessage.assign(reinterpret_cast<const char*>(message.bytes.data()), message.bytes.size());
    ASSERT_EQ(StoreRead(*connection, TestDesk(*connection, "Gate 1"), read), StoreReadResult::Stored);
    // A resident card with the same time and desk. It gives the name filter below a second row in
    // the window that it must leave out.
    ASSERT_EQ(StoreRead(*connection, TestDesk(*connection, "Gate 1"), PersonRead(1, time)), StoreReadResult::Stored);

    // Descending order puts kind "I" ahead of the resident card's empty kind, which fixes the row
    // numbers used below.
    const PgResult stored = connection->exec("SELECT card_kind, english_name, nationality, id_number FROM vossa.vossa_reads"
                                             " ORDER BY card_kind DESC");
    ASSERT_EQ(stored.rows(), 2);
    EXPECT_EQ(stored.text(0, 0), "I");
    EXPECT_EQ(stored.text(0, 1), "FAIRWEATHER,MORGANLEE");
    EXPECT_EQ(stored.text(0, 2), "GBR");
    EXPECT_EQ(stored.text(0, 3), "GBR110080010115");
    EXPECT_EQ(stored.text(1, 0), ""); // the resident card

    StoreQueryCriteria criteria;
    criteria.start = At(1, 0, 0, 0);
    criteria.end = At(28, 23, 59, 59);
    // The English name is stored in capitals without blanks and typed here in small letters; the
    // Chinese name must find the same card. Each count is 1 although two reads lie in the window.
    for (const char* typed : {"fairweather,morganlee", "林海"}) {
        criteria.name = GbkFromUtf8(typed);
        EXPECT_EQ(CountStoreReads(*connection, criteria), 1) << typed;
    }
}

TEST_F(StoreServer, ViewerQueriesFilterCountPageAndExport)
{
    // Person n read at day n % 3 + 1, minute n, at Gate A for even n, Gate B for odd n.
    for (int n = 1; n <= 90; ++n) {
        const std::string station = n % 2 == 0 ? "Gate A" : "Gate B";
        // The second, n / 60, keeps times apart that share a day and minute: n = 5 is read on day
        // 3 at 09:05:00 and n = 65 on day 3 at 09:05:01. With no two times equal, the page order
        // is definite.
        ASSERT_EQ(StoreRead(*connection, TestDesk(*connection, station), PersonRead(n, At(n % 3 + 1, 9, n % 60, n / 60))),
                  StoreReadResult::Stored);
    }
    // The latest read of all, so it must come last in time order. It also brings Gate A and the
    // women to 46 each, against 45 for Gate B and the men.
    ASSERT_EQ(StoreRead(*connection, TestDesk(*connection, "Gate A"), PersonRead(500, At(5, 12, 0, 0), "王小明")), StoreReadResult::Stored);

    StoreQueryCriteria all;
    all.start = At(1, 0, 0, 0);
    all.end = At(28, 23, 59, 59);
    struct Case {
        const char* what;
        StoreQueryCriteria criteria;
        long long count;
    };
    // Every criteria starts as a copy of all and then changes one thing, so a wrong count points
    // at a single filter.
    StoreQueryCriteria name = all, id = all, male = all, female = all, station = all, window = all, none = all;
    name.name = GbkFromUtf8("王小明");
    id.idNumber = PersonIdNumber(7);
    male.sex = 1;
    female.sex = 2;
    station.station = "Gate A";
    // Day 2 from 09:01:00 to 09:10:00, both ends included.
    window.start = At(2, 9, 1, 0);
    window.end = At(2, 9, 10, 0);
    long long inWindow = 0;
    for (int n = 1; n <= 90; ++n) {
        // The same day, minute and second as in the storing loop. Day 2 is n % 3 == 1, and 1, 4,
        // 7, 10, 61, 64 and 67 fall between 60 and 600 seconds past nine. n = 70 is at 601, one
        // second too late.
        const int seconds = n % 60 * 60 + n / 60;
        inWindow += n % 3 == 1 && seconds >= 60 && seconds <= 600;
    }
    // Pins the computed number, so that a slip in the formula above cannot quietly become the
    // expected count.
    ASSERT_EQ(inWindow, 7);
    // The first two characters of 王小明. The expected count is 0, because the name filter takes
    // whole names and not beginnings.
    none.name = GbkFromUtf8("王小");
    const Case cases[] = {
        {"all", all, 91},      {"name", name, 1},       {"id number", id, 1},  {"male", male, 45},
        {"female", female, 46}, {"station", station, 46}, {"window", window, inWindow}, {"no prefix match", none, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CountStoreReads(*connection, c.criteria), c.count) << c.what;

    // Pages of 40 in time order; the third holds the last 11.
    const auto first = LoadStoreReadsAfter(*connection, all, std::nullopt, 40);
    ASSERT_TRUE(first && first->size() == 40u);
    // The key of a page's last row is where the next page starts, with that row left out. A row
    // repeated or skipped at a seam would change the 40, 40 and 11 that make up the 91 reads.
    const auto second = LoadStoreReadsAfter(*connection, all, KeyOf(first->back()), 40);
    ASSERT_TRUE(second && second->size() == 40u);
    const auto third = LoadStoreReadsAfter(*connection, all, KeyOf(second->back()), 40);
    ASSERT_TRUE(third);
    EXPECT_EQ(third->size(), 11u);
    EXPECT_STREQ(third->back().record.name, GbkFromUtf8("王小明").c_str());
    EXPECT_EQ(third->back().station, "Gate A");
    EXPECT_EQ(third->back().stamp.wHour, 12);
    EXPECT_STREQ(third->back().record.sex, GbkFromUtf8("女").c_str());

    // The photo is fetched separately by the row's id. Getting person 500's picture shows that the
    // id in the page belongs to the row it came with.
    const auto photo = LoadStoreReadPhoto(*connection, third->back().id, "test");
    EXPECT_EQ(photo, PersonPhoto(500));

    std::vector<long long> exported;
    // Here station is the criteria filtered to Gate A. The visitor is called once for each
    // matching row, and the total must agree with the 46 counted above.
    EXPECT_TRUE(VisitStoreReads(*connection, station, [&](const StoreReadRow& row) {
        EXPECT_EQ(row.station, "Gate A");
        exported.push_back(row.id);
    }));
    EXPECT_EQ(exported.size(), 46u);

    const auto stations = LoadStoreStations(*connection);
    ASSERT_TRUE(stations);
    EXPECT_EQ(*stations, (std::vector<std::string>{"Gate A", "Gate B"}));
}

// Without a name or an ID number the count comes from the server's day summary and the
// partial days at the window's edges; it equals a plain COUNT of the same criteria for
// windows of whole days, windows that start and end inside a day, one day, and with a
// station, a sex and the doubted-time filter. Reads stand at midnight, mid-day and in the
// last millisecond of each day, so every edge is met exactly.
TEST_F(StoreServer, CountsWithoutANameOrNumberEqualAPlainCount)
{
    // Gate F's clock is off, so each of its reads is flagged.
    const StoreDesk gateA = TestDesk(*connection, "Gate A"), gateB = TestDesk(*connection, "Gate B"),
                    gateF = TestDesk(*connection, "Gate F");
    // The offset is set after gateF was made but before the first read is stored. The flag count
    // below confirms that reads from this desk are flagged all the same.
    ASSERT_TRUE(connection->exec("UPDATE vossa.vossa_desks SET clock_offset = '10 minutes' WHERE label = 'Gate F'").ok());
    // Runs on through all three loops, so the 60 reads (5 days, 4 times, 3 desks) belong to 60
    // different persons.
    int n = 0;
    for (int day = 1; day <= 5; ++day) {
        // The 500 and 999 milliseconds test the upper bound: a window ending at 12:00:00 must
        // still count the read at 12:00:00.500.
        for (const SystemTime& time : {At(day, 0, 0, 0), At(day, 6, 0, 0), At(day, 12, 0, 0, 500), At(day, 23, 59, 59, 999)}) {
            for (const StoreDesk* desk : {&gateA, &gateB, &gateF}) {
                ASSERT_EQ(StoreRead(*connection, *desk, PersonRead(++n, time)), StoreReadResult::Stored);
            }
        }
    }
    // 5 days with 4 reads each at Gate F; a flag on a read from another desk would raise the
    // number.
    ASSERT_EQ(ServerNumber(*connection, "SELECT count(*) FROM vossa.vossa_reads WHERE clock_flag"), 20);

    struct Case {
        const char* what;
        SystemTime start, end;
        const char* station; // nullptr: any
        int sex;
        bool flagged;
    };
    // Worked by hand, "partial days at both edges" gives 9 reads on day 1, 12 each on days 2 and
    // 3, and 9 on day 4, so 42. "from a day's last second" joins 23:59:59.999 to the next
    // midnight, 6 reads. "flagged elsewhere" gives 0, since Gate A's clock is right.
    const Case cases[] = {
        {"whole days", At(2, 0, 0, 0), At(4, 23, 59, 59), nullptr, 0, false},
        {"partial days at both edges", At(1, 6, 0, 0), At(4, 12, 0, 0), nullptr, 0, false},
        {"from a day's last second", At(1, 23, 59, 59), At(2, 0, 0, 0), nullptr, 0, false},
        {"one day", At(3, 0, 0, 0), At(3, 23, 59, 59), nullptr, 0, false},
        {"inside one day", At(3, 0, 0, 1), At(3, 12, 0, 0), nullptr, 0, false},
        {"one second", At(3, 6, 0, 0), At(3, 6, 0, 0), nullptr, 0, false},
        {"beyond the reads", At(20, 0, 0, 0), At(28, 23, 59, 59), nullptr, 0, false},
        {"station", At(1, 6, 0, 0), At(5, 6, 0, 0), "Gate B", 0, false},
        {"male", At(1, 12, 0, 0), At(4, 23, 59, 59), nullptr, 1, false},
        {"female at a station", At(2, 0, 0, 0), At(5, 12, 0, 0), "Gate A", 2, false},
        {"flagged", At(1, 6, 0, 0), At(5, 0, 0, 0), nullptr, 0, true},
        {"flagged elsewhere", At(1, 0, 0, 0), At(5, 23, 59, 59), "Gate A", 0, true},
    };
    for (const Case& c : cases) {
        StoreQueryCriteria criteria;
        criteria.start = c.start;
        criteria.end = c.end;
        criteria.station = c.station ? c.station : "";
        criteria.sex = c.sex;
        criteria.flaggedOnly = c.flagged;
        // The reference count goes straight to the reads table. A null station or sex switches
        // that condition off. The end is exclusive but one second later, so the whole last second
        // belongs to the window, whatever the milliseconds.
        const PgResult plain = connection->exec(
            "SELECT count(*) FROM vossa.vossa_reads WHERE read_at >= $1::timestamp"
            " AND read_at < $2::timestamp + interval '1 second' AND ($3::text IS NULL OR station = $3)"
            " AND ($4::text IS NULL OR sex = $4) AND (NOT $5::boolean OR clock_flag)",
            {PgParam::Text(StoreSecondText(c.start)), PgParam::Text(StoreSecondText(c.end)),
             c.station ? PgParam::Text(c.station) : PgParam::Null(),
             c.sex ? PgParam::Text(c.sex == 1 ? "男" : "女") : PgParam::Null(), PgParam::Text(c.flagged ? "t" : "f")});
        ASSERT_TRUE(plain.ok()) << plain.error();
        EXPECT_EQ(CountStoreReads(*connection, criteria), plain.integer(0, 0)) << c.what;
    }
}

// The access log's criteria: one line a person reads, the window to the second, then
// the filters given, typed control characters kept off the line.
TEST(StoreCriteriaText, NamesTheWindowAndEachFilterOnOneLine)
{
    StoreQueryCriteria month;
    // Start and end differ in their weekday field, and the end carries 999 milliseconds; neither
    // may show in the text, which stops at the second.
    month.start = SystemTime{2024, 3, 5, 1, 0, 0, 0, 0};
    month.end = SystemTime{2024, 3, 0, 31, 23, 59, 59, 999};
    StoreQueryCriteria every = month, female = month, oddStation = month;
    every.name = GbkFromUtf8("张三");
    every.idNumber = "91010219900101001X";
    every.station = "Gate 3";
    every.sex = 1;
    every.flaggedOnly = true;
    female.sex = 2;
    // The newline and the tab each turn into one blank, hence the two blanks before the 2 in the
    // expected text.
    oddStation.station = GbkFromUtf8("北门\n\t2");
    struct Case {
        StoreQueryCriteria criteria;
        const char* text;
    };
    // Filters follow the window in a fixed order: name, ID number, station, sex, clock flag. One
    // that is not set leaves no trace. The criteria hold GBK, while the expected text is UTF-8.
    const Case cases[] = {
        {month, "2024-03-01 00:00:00 .. 2024-03-31 23:59:59"},
        {every, "2024-03-01 00:00:00 .. 2024-03-31 23:59:59; 姓名=张三; 身份证号码=91010219900101001X; 站点=Gate 3;"
                " 性别=男; 时钟异常"},
        {female, "2024-03-01 00:00:00 .. 2024-03-31 23:59:59; 性别=女"},
        {oddStation, "2024-03-01 00:00:00 .. 2024-03-31 23:59:59; 站点=北门  2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StoreCriteriaText(c.criteria), c.text);
}

TEST_F(StoreServer, ImportLoadsAStationFolderOnceAndMeetsWhatTheSenderSent)
{
    TempDir folder(true);
    WriteStationSettings(folder.path().string(), "[Save]\nAutoSave=1\nMaxCount=100\n");
    CreateOneDirectory(folder.dir() + "bmp");
    // The settings have to be on disk before they are loaded, and loaded before the first person
    // is archived.
    LoadSettings();
    for (int n = 1; n <= 3; ++n)
        ArchivePerson(n);
    // A hand-edited slot address comes along too.
    WritePrivateProfileString("00002", "Address", GbkFromUtf8("新地址1号").c_str(), (folder.dir() + "bmp/persons.txt").c_str());
    // Only the two lines under [BlackList] are entries; "1=x" under [BlackReason] must not be
    // uploaded. The second number ends in a small x and is looked up with a capital one later.
    WriteFileAtomic(folder.dir() + "blacklist.txt",
                    "[BlackReason]\r\n1=x\r\n[BlackList]\r\n" + PersonIdNumber(2) + "=2026-01-01 10:00:00 ; a\r\n"
                    "91010219900101009x=2026-01-02 10:00:00 ; b\r\n");

    // One read already came through the sender.
    const ArchiveScan archive = ArchiveScan::Load((folder.dir() + "bmp/persons.txt").c_str());
    // The message buffer gets its full size first, because ReadInfo writes straight into it. The
    // 16 bytes for the stamp are replaced further down.
    StoredRead sent{std::string(16, '\0'), std::string(kBaseMessageSize, '\0'), PersonPhoto(1), ""};
    ASSERT_TRUE(archive.ReadInfo(1, reinterpret_cast<uint8_t*>(sent.baseMessage.data())));
    SystemTime stamp{};
    ASSERT_TRUE(archive.ReadTimeStamp(1, stamp));
    // Message and stamp are taken from the archive itself, so the import meets exactly the read
    // that was sent and can recognise it.
    sent.stamp.assign(reinterpret_cast<const char*>(&stamp), sizeof stamp);
    ASSERT_EQ(StoreRead(*connection, TestDesk(*connection, "Desk"), sent), StoreReadResult::Stored);

    const StoreDesk desk = TestDesk(*connection, "Desk");
    StoreFailure failure;
    const auto first = ImportStationReads(*connection, desk, folder.dir() + "bmp/", failure);
    ASSERT_TRUE(first);
    // Persons 2 and 3 are new and person 1 is already there. The second import stores nothing and
    // finds all 3.
    EXPECT_EQ(first->readsStored, 2);
    EXPECT_EQ(first->readsAlreadyThere, 1);
    const auto again = ImportStationReads(*connection, desk, folder.dir() + "bmp/", failure);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->readsStored, 0);
    EXPECT_EQ(again->readsAlreadyThere, 3);

    // The folder's blacklist joins the store: its numbers go up once, as this desk's.
    const auto greeting = GreetStore(*connection, desk, 0, failure);
    ASSERT_TRUE(greeting);
    EXPECT_EQ(SyncBlacklist(*connection, folder.path().string(), desk, *greeting).uploaded, 2);
    // The second sync works from a fresh greeting, taken after the first upload, and has nothing
    // left to send. The two events counted next are therefore both from the first sync.
    EXPECT_EQ(SyncBlacklist(*connection, folder.path().string(), desk, *GreetStore(*connection, desk, 0, failure)).uploaded, 0);
    EXPECT_EQ(ServerNumber(*connection, "SELECT count(*) FROM vossa.vossa_blacklist_events WHERE desk_id IS NOT NULL"), 2);

    EXPECT_EQ(ServerNumber(*connection, "SELECT count(*) FROM vossa.vossa_reads WHERE photo IS NOT NULL"), 3);
    EXPECT_EQ(FindServerBlacklistEntry(*connection, "91010219900101009X"), true);
    // The test does not choose the archived reads' times itself, so the window spans a century and
    // the ID number alone picks the row.
    StoreQueryCriteria all;
    all.start = SystemTime{2000, 1, 0, 1, 0, 0, 0, 0};
    all.end = SystemTime{2100, 1, 0, 1, 0, 0, 0, 0};
    all.idNumber = PersonIdNumber(2);
    const auto rows = LoadStoreReadsAfter(*connection, all, std::nullopt, 40);
    ASSERT_TRUE(rows && rows->size() == 1);
    // The address edited by hand in slot 00002 reaches the store as person 2's latest address.
    EXPECT_STREQ((*rows)[0].record.latestAddress, GbkFromUtf8("新地址1号").c_str());
}

TEST_F(StoreServer, ImportCommandLoadsTheFolderItIsGivenAndNeverPrintsThePassword)
{
    TempDir folder;
    WriteStationSettings(folder.path().string(), "[Save]\nSavePath=" + folder.dir() + "bmp\n[Store]\nConnection=" +
                                                     server.connection() + " password=s3cret\nStation=Import\n");
    CreateOneDirectory(folder.dir() + "bmp");
    WriteFileAtomic(folder.dir() + "blacklist.txt", "[BlackList]\r\n" + PersonIdNumber(4) + "=2026-01-01 10:00:00 ; a\r\n");

    QProcess command;
    // Runs the built program itself with the folder as its only argument, so the store connection
    // has to come from that folder's settings.
    command.start(SUITE_BIN_DIR "/storeimport", {QString::fromStdString(folder.path().string())});
    ASSERT_TRUE(command.waitForFinished(30000));
    // Reading drains both streams, so the output is kept once, for the failure message and for the
    // password check.
    const QByteArray output = command.readAllStandardOutput() + command.readAllStandardError();
    EXPECT_EQ(command.exitCode(), 0) << output.toStdString();
    EXPECT_FALSE(output.contains("s3cret"));
    // The folder's one blacklist entry is found on the server, so the command did reach the store
    // and did not merely exit with 0.
    EXPECT_EQ(FindServerBlacklistEntry(*connection, PersonIdNumber(4)), true);

    // A folder without a store, and a server that is not there: a message, a failure, no password.
    WriteStationSettings(folder.path().string(), "[Store]\nConnection=host=/nonexistent password=s3cret\n");
    // libpq takes a host that begins with a slash as a socket directory. This one does not exist,
    // so connecting fails locally without any network, and the error text must not repeat the
    // password.
    command.start(SUITE_BIN_DIR "/storeimport", {QString::fromStdString(folder.path().string())});
    ASSERT_TRUE(command.waitForFinished(30000));
    EXPECT_NE(command.exitCode(), 0);
    EXPECT_FALSE((command.readAllStandardOutput() + command.readAllStandardError()).contains("s3cret"));
}
