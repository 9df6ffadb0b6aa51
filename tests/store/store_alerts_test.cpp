// Blacklist hits and two-desk sightings on a real server: a station's hit reaches a
// listening console once, also when the station (and the console) were cut off when it
// happened; a manager's decision carries the server's login and time back to the station;
// a desk sees only its own hits' decisions; two desks' reads of one number make one
// sighting within the store's minutes and none outside them, also when both are stored at
// the same moment; a hit whose entry was deleted since still shows what it matched.
#include "pg_test_server.h"
#include "store_fixture.h"

#include "blacklist/alert_console_dialog.h"
#include "blacklist/alert_list.h"
#include "store/data/store_blacklist.h"
#include "store/data/store_hits.h"
#include "store/desk/hit_outbox.h"
#include "store/desk/station_store.h"
#include "store/query/alert_follow.h"
#include "store/query/store_alerts.h"
#include "store/schema/store_schema.h"
#include "temp_dir.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <gtest/gtest.h>

#include <thread>

namespace {

constexpr const char* kEntry = "2026-03-01 08:00:00 ; 公安协查";

// A time record minutesAgo before the test's start (to the second, so that two such times
// lie whole minutes apart), in local time.
SystemTime MinutesAgo(double minutesAgo)
{
    static const QDateTime start = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch());
    const QDateTime at = start.addMSecs(static_cast<qint64>(-minutesAgo * 60000));
    const QDate day = at.date();
    const QTime clock = at.time();
    return SystemTime{uint16_t(day.year()), uint16_t(day.month()), uint16_t(day.dayOfWeek() % 7), uint16_t(day.day()),
                      uint16_t(clock.hour()), uint16_t(clock.minute()), uint16_t(clock.second()),
                      uint16_t(clock.msec())};
}

BlacklistHit PersonHit(int n, const SystemTime& time)
{
    const StoredRead read = PersonRead(n, time);
    return {read.stamp, read.baseMessage, read.photo, GbkFromUtf8(kEntry)};
}

class Alerts : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(server.error(), "");
        ASSERT_TRUE(admin.connected() && UpgradeStoreSchema(admin).ok());
        StoreFailure failure;
        const StoreRoles roles = RolesOfStore(StoreName(admin, failure).value_or(""));
        for (const auto& [login, role] : {std::pair{"desk_a", roles.desk}, {"desk_b", roles.desk}, {"chief", roles.manager}})
            ASSERT_TRUE(admin.execScript(("CREATE ROLE " + std::string(login) + " LOGIN IN ROLE " + role).c_str()).ok());
        ASSERT_EQ(AddServerBlacklistEntry(admin, {PersonIdNumber(50), GbkFromUtf8(kEntry)}, ""), ServerAddResult::Added);
    }

    std::string LoginString(const std::string& login) const { return server.connection() + " user=" + login; }

    // The console's follower as the manager "chief", its rows merged as the console merges
    // them; arrivals counts the rows each hit arrived as new.
    void Follow()
    {
        follower = std::make_unique<AlertFollower>(
            AlertFollower::Options{.connection = LoginString("chief"), .session = {}, .desk = "Security"},
            [this](const std::vector<AlertRow>& rows, bool whole) {
                ++looks;
                for (const AlertRow& arrived : list.Apply(rows, whole))
                    ++arrivals[arrived.id];
            },
            [this](const StoreFailure& failure) { links.push_back(failure.ok()); });
        ASSERT_TRUE(Spin([&] { return looks > 0; }, 10000));
    }

    // On a connection of its own: the server may have been restarted since the test began.
    long long Count(const std::string& sql)
    {
        PgConnection connection(server.connection());
        return ServerNumber(connection, sql.c_str());
    }

    PgTestServer server;
    PgConnection admin{server.connection()};
    TempDir root{true};
    std::unique_ptr<AlertFollower> follower;
    AlertList list;
    int looks = 0;
    std::map<long long, int> arrivals;
    std::vector<bool> links; // each change of the follower's link: connected or not
};

// A hit raised while the server is away waits in the station's outbox, and reaches the
// console once the server is back: one hit on the server, arriving once at the console,
// which said it was offline meanwhile; sent again, it is still the same one hit.
TEST_F(Alerts, AHitReachesAListeningConsoleOnceAlsoAfterTheDeskWasOffline)
{
    Follow();
    const std::string desk = root.file("desk");
    CreateOneDirectory(desk);
    LoadSettings();
    StationStore store({LoginString("desk_a"), "Gate A"}, desk, desk + "/bmp/", 100);
    ASSERT_TRUE(WaitFor([&] { return store.Status().link == StationStoreStatus::Link::Connected; }, 10000));

    ASSERT_TRUE(server.stop());
    const BlacklistHit hit = PersonHit(50, MinutesAgo(1));
    store.RaiseHit(hit);
    EXPECT_EQ(HitOutbox(desk).Waiting().size(), 1u);
    ASSERT_TRUE(Spin([&] { return store.Status().link == StationStoreStatus::Link::Failed; }, 15000));
    EXPECT_EQ(HitStatusText(store.Status(), QDateTime::currentMSecsSinceEpoch()), "尚未通知安保：等待发送");
    ASSERT_TRUE(Spin([&] { return !links.empty() && !links.back(); }, 15000));

    ASSERT_TRUE(server.start());
    ASSERT_TRUE(Spin([&] { return store.Status().hit.state == HitReport::State::Told; }, 20000));
    EXPECT_EQ(HitStatusText(store.Status(), QDateTime::currentMSecsSinceEpoch()), "已通知安保");
    EXPECT_TRUE(HitOutbox(desk).Waiting().empty());
    ASSERT_TRUE(Spin([&] { return list.Rows().size() == 1; }, 20000));
    const AlertRow& row = list.Rows().front();
    EXPECT_EQ(row.id, store.Status().hit.id);
    EXPECT_EQ(std::string(row.record.idNumber), PersonIdNumber(50));
    EXPECT_EQ(row.station, "Gate A");
    EXPECT_EQ(row.photo, PersonPhoto(50));
    EXPECT_EQ(Utf8FromGbk(row.entryValue), kEntry);
    EXPECT_TRUE(links.back());

    // Sent again (as after a crash before the file went), it is the same hit.
    PgConnection deskLogin(LoginString("desk_a"));
    EXPECT_EQ(RaiseStoreHit(deskLogin, StoreDesk{LoadDeskIdentity(desk).value_or(""), "Gate A"}, hit).id, row.id);
    EXPECT_EQ(Count("SELECT count(*) FROM vossa.vossa_hits"), 1);
    QElapsedTimer settle;
    settle.start();
    Spin([&] { return settle.elapsed() > 500; }, 1000);
    EXPECT_EQ(arrivals, (std::map<long long, int>{{row.id, 1}}));
    EXPECT_EQ(list.Rows().size(), 1u);
}

// The decision carries the server's login and time, whatever the caller; the first stands;
// the station hears of it at once and says so under its warning. Another desk cannot ask
// for it.
TEST_F(Alerts, ADecisionIsStoredWithTheServersLoginAndTimeAndReachesTheDesk)
{
    const std::string desk = root.file("desk");
    CreateOneDirectory(desk);
    LoadSettings();
    StationStore store({LoginString("desk_a"), "Gate A"}, desk, desk + "/bmp/", 100);
    store.RaiseHit(PersonHit(50, MinutesAgo(1)));
    ASSERT_TRUE(WaitFor([&] { return store.Status().hit.state == HitReport::State::Told; }, 10000));
    const long long id = store.Status().hit.id;

    PgConnection chief(LoginString("chief"));
    const std::optional<DecideAnswer> answer =
        DecideAlert(chief, "Security", id, HitDecision::Verdict::Refuse, GbkFromUtf8("证件可疑"));
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->decided);
    EXPECT_EQ(answer->decision.login, "chief");
    EXPECT_LT(std::llabs(answer->decision.atMs - QDateTime::currentMSecsSinceEpoch()), 60000);
    EXPECT_EQ(Count("SELECT count(*) FROM vossa.vossa_hits WHERE decided_by = 'chief' AND decision = 'refuse'"
                    " AND abs(extract(epoch FROM decided_at - now())) < 60"),
              1);

    const auto decidedAt = std::chrono::steady_clock::now();
    ASSERT_TRUE(WaitFor([&] { return store.Status().hit.decision.verdict == HitDecision::Verdict::Refuse; }, 5000));
    EXPECT_LT(std::chrono::steady_clock::now() - decidedAt, std::chrono::seconds(2)); // by notice, not the greeting
    const std::string said = HitStatusText(store.Status(), answer->decision.atMs);
    EXPECT_EQ(said, "已通知安保\n安保已处理：拒绝 — chief " + LocalClockText(answer->decision.atMs, answer->decision.atMs) +
                        "\n备注：证件可疑");

    // A second decision changes nothing and says which stands.
    const std::optional<DecideAnswer> again = DecideAlert(chief, "Security", id, HitDecision::Verdict::Pass, "");
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->decided);
    EXPECT_EQ(again->decision.verdict, HitDecision::Verdict::Refuse);

    // Desk B, asking as itself for desk A's hit, hears nothing of it.
    PgConnection deskB(LoginString("desk_b"));
    const StoreDesk other = TestDesk(deskB, "Gate B");
    const auto decisions = LoadHitDecisions(deskB, other, std::span(&id, 1));
    ASSERT_TRUE(decisions);
    EXPECT_TRUE(decisions->empty());
}

// The entry deleted after the hit: the console still shows the reason the read matched,
// and that the number has left the list.
TEST_F(Alerts, AHitForAnEntryDeletedMeanwhileStillShowsWithTheEntrysLastState)
{
    PgConnection deskA(LoginString("desk_a"));
    const StoreDesk gate = TestDesk(deskA, "Gate A");
    ASSERT_GT(RaiseStoreHit(deskA, gate, PersonHit(50, MinutesAgo(2))).id, 0);
    ASSERT_EQ(DeleteServerBlacklistEntry(admin, PersonIdNumber(50), ""), true);

    PgConnection chief(LoginString("chief"));
    const std::optional<AlertLook> look = LoadAlerts(chief, "Security", "", "", 100);
    ASSERT_TRUE(look);
    ASSERT_EQ(look->rows.size(), 1u);
    const AlertRow& row = look->rows.front();
    EXPECT_FALSE(row.entryListed);
    EXPECT_EQ(Utf8FromGbk(row.entryValue), kEntry);
    const std::vector<QString> texts = AlertRowTexts(row, QDateTime::currentMSecsSinceEpoch());
    EXPECT_EQ(texts[0], "黑名单");
    EXPECT_EQ(texts[5], "公安协查（已移出黑名单）");
    EXPECT_EQ(texts[6], "未处理");
    // The look is a line of the access log, under the manager.
    EXPECT_EQ(Count("SELECT count(*) FROM vossa.vossa_access_log WHERE login = 'chief' AND action = 'alerts'"
                    " AND rows = 1 AND desk = 'Security'"),
              1);
}

// An erasure of a person's data takes their hits and sightings with it, and no one else's.
TEST_F(Alerts, AnErasureTakesThePersonsHitsAndSightingsWithIt)
{
    PgConnection deskA(LoginString("desk_a"));
    PgConnection deskB(LoginString("desk_b"));
    const StoreDesk gateA = TestDesk(deskA, "Gate A");
    const StoreDesk gateB = TestDesk(deskB, "Gate B");
    ASSERT_GT(RaiseStoreHit(deskA, gateA, PersonHit(50, MinutesAgo(3))).id, 0);
    ASSERT_GT(RaiseStoreHit(deskA, gateA, PersonHit(51, MinutesAgo(3))).id, 0);
    ASSERT_EQ(StoreRead(deskA, gateA, PersonRead(50, MinutesAgo(3))), StoreReadResult::Stored);
    ASSERT_EQ(StoreRead(deskB, gateB, PersonRead(50, MinutesAgo(2))), StoreReadResult::Stored);
    ASSERT_EQ(Count("SELECT count(*) FROM vossa.vossa_hits"), 3);
    ASSERT_TRUE(admin.exec("SELECT * FROM vossa.vossa_erase_person($1, 'the person asked', false)",
                           {PgParam::Text(PersonIdNumber(50))})
                    .ok());
    EXPECT_EQ(Count("SELECT count(*) FROM vossa.vossa_hits"), 1);
    EXPECT_EQ(Count("SELECT count(*) FROM vossa.vossa_hits WHERE id_number = '" + PersonIdNumber(51) + "'"), 1);
}

struct SightingCase {
    const char* what;
    int minutes;                                          // the store's sighting minutes
    std::vector<std::pair<char, double>> reads;           // desk ('A' or 'B') and minutes ago, in order stored
    long long sightings;
};

// Reads of one number at desks A and B (each case its own person): one sighting within
// the store's minutes, none outside them or at one desk, one for a back and forth, none
// for reads that reach the server long after they were made.
TEST_F(Alerts, TwoReadsOfOneNumberAtTwoDesksWithinTheMinutesMakeOneSighting)
{
    PgConnection deskA(LoginString("desk_a"));
    PgConnection deskB(LoginString("desk_b"));
    const StoreDesk gateA = TestDesk(deskA, "Gate A");
    const StoreDesk gateB = TestDesk(deskB, "Gate B");
    const std::vector<SightingCase> cases = {
        {"two desks, 4 minutes apart", 10, {{'A', 30}, {'B', 26}}, 1},
        {"two desks, 20 minutes apart", 10, {{'A', 50}, {'B', 30}}, 0},
        {"one desk twice", 10, {{'A', 30}, {'A', 26}}, 0},
        {"back and forth", 10, {{'A', 30}, {'B', 27}, {'A', 24}}, 1},
        {"20 minutes apart with 30 set", 30, {{'A', 50}, {'B', 30}}, 1},
        {"the later read sent first", 10, {{'B', 26}, {'A', 30}}, 1},
        {"reads of three days ago arriving now", 10, {{'A', 3 * 1440 + 5}, {'B', 3 * 1440}}, 0},
    };
    int person = 100;
    for (const SightingCase& test : cases) {
        ++person;
        ASSERT_TRUE(admin.exec(("UPDATE vossa.vossa_store SET sighting_minutes = " + std::to_string(test.minutes)).c_str())
                        .ok());
        for (const auto& [at, ago] : test.reads)
            ASSERT_EQ(StoreRead(at == 'A' ? deskA : deskB, at == 'A' ? gateA : gateB, PersonRead(person, MinutesAgo(ago))),
                      StoreReadResult::Stored)
                << test.what;
        EXPECT_EQ(Count("SELECT count(*) FROM vossa.vossa_hits WHERE kind = 'sighting' AND id_number = '" +
                        PersonIdNumber(person) + "'"),
                  test.sightings)
            << test.what;
    }

    // The console shows a sighting with both reads: both desks, both times, both photos.
    PgConnection chief(LoginString("chief"));
    const std::optional<AlertLook> look = LoadAlerts(chief, "Security", "", "", 100);
    ASSERT_TRUE(look);
    const auto first = std::find_if(look->rows.begin(), look->rows.end(), [](const AlertRow& row) {
        return std::string(row.record.idNumber) == PersonIdNumber(101);
    });
    ASSERT_NE(first, look->rows.end());
    EXPECT_TRUE(first->sighting);
    EXPECT_EQ(first->station, "Gate B");
    EXPECT_EQ(first->otherStation, "Gate A");
    EXPECT_EQ(first->photo, PersonPhoto(101));
    EXPECT_EQ(first->otherPhoto, PersonPhoto(101));
    EXPECT_EQ(AlertRowTexts(*first, 0)[5], "同一证件相隔 4 分钟在两处读取");
    EXPECT_EQ(Count("SELECT count(*) FROM vossa.vossa_sighting_queue"), 0);
}

// Two desks storing reads of one number at the same moment still find each other: the
// second waits in the queue until the first has committed, then sees its read.
TEST_F(Alerts, TwoDesksStoringOneNumberAtOnceMakeOneSighting)
{
    PgConnection deskA(LoginString("desk_a"));
    PgConnection deskB(LoginString("desk_b"));
    const StoreDesk gateA = TestDesk(deskA, "Gate A");
    const StoreDesk gateB = TestDesk(deskB, "Gate B");
    ASSERT_TRUE(deskA.execScript("BEGIN").ok());
    ASSERT_EQ(StoreRead(deskA, gateA, PersonRead(7, MinutesAgo(3))), StoreReadResult::Stored);
    StoreReadResult second = StoreReadResult::Unreachable;
    std::thread other([&] { second = StoreRead(deskB, gateB, PersonRead(7, MinutesAgo(2))); });
    // Desk B's read waits for desk A's transaction.
    EXPECT_TRUE(WaitFor([&] { return Count("SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock'") == 1; },
                        5000));
    ASSERT_TRUE(deskA.execScript("COMMIT").ok());
    other.join();
    EXPECT_EQ(second, StoreReadResult::Stored);
    EXPECT_EQ(Count("SELECT count(*) FROM vossa.vossa_hits WHERE kind = 'sighting'"), 1);
}

// A photo of one colour, as a BMP file's bytes.
std::string PlainPhoto(QColor colour)
{
    QImage image(102, 126, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return bytes.toStdString();
}

QPushButton* Button(QWidget* window, const QString& text)
{
    for (QPushButton* button : window->findChildren<QPushButton*>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

// The console window on the server: a new hit comes in with its photo and is announced
// once; 拒绝 with a note is stored as the manager's; a server that goes away is shown, and
// a hit raised while the console was cut off comes in once it is back.
TEST_F(Alerts, TheConsoleShowsNewHitsDecidesAndCatchesUpAfterTheServerWasAway)
{
    std::vector<long long> announced;
    CAlertConsoleDlg console(nullptr, {LoginString("chief"), "Security"},
                             {.announce = [&](const AlertRow& row) { announced.push_back(row.id); }});
    console.show();
    ASSERT_TRUE(Spin([&] { return console.linkLabel()->text() == "数据库已连接"; }, 10000));
    QTableWidget* table = console.table();

    PgConnection deskA(LoginString("desk_a"));
    const StoreDesk gate = TestDesk(deskA, "Gate A");
    BlacklistHit hit = PersonHit(50, MinutesAgo(1));
    hit.photo = PlainPhoto(QColor(40, 170, 60));
    const long long first = RaiseStoreHit(deskA, gate, hit).id;
    ASSERT_TRUE(Spin([&] { return table->rowCount() == 1; }, 5000));
    EXPECT_EQ(console.hitAt(0), first);
    EXPECT_EQ(announced, std::vector<long long>{first});
    const QImage shown = table->item(0, 0)->data(Qt::DecorationRole).value<QPixmap>().toImage();
    EXPECT_EQ(shown.pixelColor(51, 63), QColor(40, 170, 60));
    EXPECT_EQ(table->item(0, 3)->text(), QString::fromStdString(PersonIdNumber(50)));
    EXPECT_EQ(table->item(0, 4)->text(), "Gate A");
    EXPECT_EQ(table->item(0, 7)->text(), "未处理");

    table->selectRow(0);
    console.findChild<QLineEdit*>()->setText("证件可疑");
    Button(&console, "拒绝")->click();
    ASSERT_TRUE(Spin([&] { return table->item(0, 7)->text().startsWith("拒绝 — chief"); }, 5000));
    EXPECT_TRUE(table->item(0, 7)->text().endsWith("：证件可疑"));
    EXPECT_FALSE(Button(&console, "放行")->isEnabled());
    EXPECT_EQ(Count("SELECT count(*) FROM vossa.vossa_hits WHERE decision = 'refuse' AND decided_by = 'chief'"
                    " AND note = '证件可疑'"),
              1);

    ASSERT_TRUE(server.stop());
    ASSERT_TRUE(Spin([&] { return console.linkLabel()->text().startsWith("数据库离线"); }, 10000));
    ASSERT_TRUE(server.start());
    ASSERT_TRUE(Spin([&] { return console.linkLabel()->text() == "数据库已连接"; }, 15000));

    // The console's sessions ended and a hit raised before it is back: no notice reaches
    // it, and its look on coming back brings the hit.
    PgConnection admin2(server.connection());
    ASSERT_TRUE(admin2.exec("SELECT pg_terminate_backend(pid) FROM pg_stat_activity"
                            " WHERE application_name = 'blacklist: Security'").ok());
    PgConnection deskAgain(LoginString("desk_a"));
    const long long second = RaiseStoreHit(deskAgain, gate, PersonHit(50, MinutesAgo(0.5))).id;
    ASSERT_TRUE(Spin([&] { return table->rowCount() == 2; }, 15000));
    EXPECT_EQ(console.hitAt(0), second);
    EXPECT_EQ(announced, (std::vector<long long>{first, second}));
}

} // namespace
