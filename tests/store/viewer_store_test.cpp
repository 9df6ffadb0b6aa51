// The record viewer on the shared store: the same criteria, messages, totals and pages
// across stations, a station filter and column, photos from the server, the export, the
// server's reason when it is away; the work runs off the window's thread, a frozen
// server leaves the window responsive and 取消 ends the wait; a query's count, pages
// and export are the reads received when it ran; reads with a doubted time are marked
// and can be filtered; the window shows the station and clock columns and the filters
// only with a store.
#include "frozen_server.h"
#include "pg_test_server.h"
#include "store_fixture.h"

#include "../norlen/chart_reader.h"
#include "../norlen/fake_query_view.h"
#include "../norlen/workbook_reader.h"
#include "common/gate/dialog_units.h"
#include "norlen/figures_window.h"
#include "norlen/norlen_dialog.h"
#include "norlen/page_arrows.h"
#include "store/data/store_reads.h"
#include "norlen/store_record_query.h"
#include "store/schema/store_schema.h"
#include "store/pg/store_settings.h"
#include "temp_dir.h"
#include "norlen/viewer_template.h"

#include <QApplication>
#include <QTest>
#include <QLabel>
#include <QHeaderView>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>
#include <QTableWidget>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The fake view that also hears how the store's work ended.
class StoreView : public FakeQueryView {
public:
    std::optional<QueryOutcome> ended;
    int pagesTurned = 0;
    bool busy = false;

    void SetBusy(bool on) override { busy = on; }
    void QueryEnded(QueryOutcome outcome) override { ended = outcome; }
    void PageTurned() override { ++pagesTurned; }
};

class ViewerOnStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(server.error(), "");
        PgConnection connection(server.connection());
        ASSERT_TRUE(connection.connected() && UpgradeStoreSchema(connection).ok());
        // 41 reads at Gate A on 2026-03-02, one at Gate B.
        for (int n = 1; n <= 42; ++n)
            StoreOneRead(n == 42 ? "Gate B" : "Gate A", n);
    }

    // The n-th person read at the station, at 09:n on 2026-03-02 or at the given time.
    void StoreOneRead(const std::string& station, int n, std::optional<SystemTime> at = std::nullopt)
    {
        PgConnection connection(server.connection());
        const SystemTime time = at.value_or(SystemTime{2026, 3, 1, 2, 9, uint16_t(n), 0, 0});
        ASSERT_EQ(StoreRead(connection, TestDesk(connection, station), PersonRead(n, time)), StoreReadResult::Stored);
    }

    StoreSettings Settings(const std::string& extra = "") const { return {server.connection() + extra, "Test desk"}; }

    // The query to its end, as the window sees it.
    QueryOutcome Run(StoreRecordQuery& query, const QueryCriteria& criteria)
    {
        view.ended.reset();
        const QueryOutcome outcome = query.RunQuery(criteria);
        if (outcome != QueryOutcome::Running)
            return outcome;
        EXPECT_TRUE(query.Busy());
        EXPECT_TRUE(Spin([&] { return view.ended.has_value(); }));
        EXPECT_FALSE(query.Busy() || view.busy);
        return view.ended.value_or(QueryOutcome::Rejected);
    }

    // A page turn to its end; true when the page changed.
    bool Turn(StoreRecordQuery& query, bool next)
    {
        const int before = view.pagesTurned;
        next ? query.ShowNextPage() : query.ShowPreviousPage();
        EXPECT_TRUE(Spin([&] { return !query.Busy(); }));
        return view.pagesTurned > before;
    }

    static SheetSaveResult Export(StoreRecordQuery& query, const std::string& path, const std::string& reason = {})
    {
        std::optional<SheetSaveResult> saved;
        query.Export(path, reason, [&](const SheetSaveResult& result) { saved = result; });
        EXPECT_TRUE(Spin([&] { return saved.has_value(); }));
        return saved.value_or(SheetSaveResult{});
    }

    static std::vector<std::string> Stations(StoreRecordQuery& query)
    {
        std::optional<std::vector<std::string>> stations;
        query.LoadStations([&](const std::vector<std::string>& answer) { stations = answer; });
        EXPECT_TRUE(Spin([&] { return stations.has_value(); }));
        return stations.value_or(std::vector<std::string>());
    }

    static std::optional<std::string> Photo(StoreRecordQuery& query, const ResultRow& row)
    {
        std::optional<std::optional<std::string>> photo;
        query.LoadPhoto(row, [&](const std::optional<std::string>& answer) { photo = answer; });
        EXPECT_TRUE(Spin([&] { return photo.has_value(); }));
        return photo.value_or(std::nullopt);
    }

    static QStringList Items(const QComboBox& box)
    {
        QStringList items;
        for (int i = 0; i < box.count(); ++i)
            items << box.itemText(i);
        return items;
    }

    static std::vector<std::string> ExportedIdNumbers(const std::string& path)
    {
        std::vector<std::string> numbers;
        const QJsonArray rows = ReadWorkbook(path)["rows"].toArray();
        for (qsizetype i = 1; i < rows.size(); ++i)
            numbers.push_back(rows[i].toArray()[3].toString().toStdString());
        return numbers;
    }

    QueryCriteria March() const
    {
        QueryCriteria criteria;
        criteria.start = SystemTime{2026, 3, 0, 1, 0, 0, 0, 0};
        criteria.end = SystemTime{2026, 3, 0, 31, 23, 59, 59, 0};
        return criteria;
    }

    PgTestServer server;
    StoreView view;
};

} // namespace

TEST_F(ViewerOnStore, PagesAcrossStationsWithTheStationColumnAndFilter)
{
    StoreRecordQuery query(view, Settings());
    ASSERT_EQ(Run(query, March()), QueryOutcome::Results);
    EXPECT_EQ(query.Total(), 42);
    EXPECT_EQ(query.PageCount(), 2);
    EXPECT_EQ(view.rows.size(), 40u);
    EXPECT_TRUE(view.pagerEnabled);
    EXPECT_EQ(view.totals, "总计：42条记录  当前记录：1 ～ 40  页数：1/2");
    EXPECT_EQ(view.Column(0).front(), "2026-03-02 09:01:00");
    EXPECT_EQ(view.Column(kStationColumn).front(), "Gate A");

    ASSERT_TRUE(Turn(query, true));
    EXPECT_EQ(view.Column(kStationColumn), (std::vector<std::string>{"Gate A", "Gate B"}));
    EXPECT_EQ(view.totals, "总计：42条记录  当前记录：41 ～ 42  页数：2/2");
    EXPECT_FALSE(Turn(query, true));
    EXPECT_EQ(Photo(query, view.rows.back()), PersonPhoto(42));
    ASSERT_TRUE(Turn(query, false));
    EXPECT_EQ(view.rows.size(), 40u);

    QueryCriteria gateB = March();
    gateB.station = "Gate B";
    ASSERT_EQ(Run(query, gateB), QueryOutcome::Results);
    EXPECT_EQ(query.Total(), 1);
    EXPECT_EQ(view.Column(3), std::vector<std::string>{PersonIdNumber(42)});

    // One box: only that sex (odd persons are male).
    view.femaleChecked = false;
    ASSERT_EQ(Run(query, March()), QueryOutcome::Results);
    EXPECT_EQ(query.Total(), 21);
    EXPECT_EQ(Stations(query), (std::vector<std::string>{"Gate A", "Gate B"}));
}

// Pages continue by key from the page shown; they are the pages an offset would cut,
// also where a page ends inside a run of reads made in the same millisecond, turning
// forward to the last page and back to the first, and no turn happens past either end.
TEST_F(ViewerOnStore, KeysetPagesAreTheOffsetPagesBothWaysThroughTiesInTime)
{
    // 100 more reads on 2026-03-03 in three milliseconds, taken in turn, so that the
    // numbers of each millisecond's reads are interleaved with the others'.
    for (int n = 100; n < 200; ++n)
        StoreOneRead(n % 4 == 0 ? "Gate B" : "Gate A", n, SystemTime{2026, 3, 2, 3, 10, 0, 0, uint16_t(n % 3)});
    PgConnection connection(server.connection());
    const auto offsetPage = [&](const char* sexClause, int page) {
        const PgResult result = connection.exec(
            (std::string("SELECT id FROM vossa.vossa_reads WHERE read_at >= '2026-03-01' AND read_at < '2026-04-01'") +
             sexClause + " ORDER BY read_at, id LIMIT 40 OFFSET " + std::to_string((page - 1) * 40))
                .c_str());
        std::vector<std::string> ids;
        for (int row = 0; row < result.rows(); ++row)
            ids.push_back("#" + result.text(row, 0));
        return ids;
    };

    struct Case {
        bool male;
        const char* sexClause;
        int pages;
    };
    for (const Case& c : {Case{true, "", 4}, Case{false, " AND sex = '女'", 2}}) {
        SCOPED_TRACE(c.sexClause);
        view.maleChecked = c.male;
        StoreRecordQuery query(view, Settings());
        ASSERT_EQ(Run(query, March()), QueryOutcome::Results);
        ASSERT_EQ(query.PageCount(), c.pages);
        EXPECT_EQ(view.Column(kSectionColumn), offsetPage(c.sexClause, 1));
        for (int page = 2; page <= c.pages; ++page) {
            ASSERT_TRUE(Turn(query, true));
            EXPECT_EQ(view.Column(kSectionColumn), offsetPage(c.sexClause, page)) << page;
        }
        EXPECT_FALSE(Turn(query, true));
        EXPECT_EQ(query.Page(), c.pages);
        for (int page = c.pages - 1; page >= 1; --page) {
            ASSERT_TRUE(Turn(query, false));
            EXPECT_EQ(view.Column(kSectionColumn), offsetPage(c.sexClause, page)) << page;
        }
        EXPECT_FALSE(Turn(query, false));
        ASSERT_TRUE(Turn(query, true));
        EXPECT_EQ(view.Column(kSectionColumn), offsetPage(c.sexClause, 2));
    }
}

// The sheet has the archive's ten columns and then the station of each read and its
// clock mark as the list shows it, title merged across them all; the rows follow the
// query's criteria.
TEST_F(ViewerOnStore, ExportNamesEachReadsStationInALastColumn)
{
    TempDir dir(false);
    const std::string path = (dir.path() / "结果.xlsx").string();
    PgConnection admin(server.connection());
    ASSERT_TRUE(admin.exec("UPDATE vossa.vossa_reads SET clock_flag = true WHERE id_number = $1",
                           {PgParam::Text(PersonIdNumber(42))})
                    .ok());
    StoreRecordQuery query(view, Settings());
    ASSERT_EQ(Run(query, March()), QueryOutcome::Results);
    ASSERT_TRUE(Export(query, path).ok);

    const QJsonObject book = ReadWorkbook(path, {"K2", "K44"});
    EXPECT_EQ(book["merged"].toArray(), QJsonArray{"A1:O1"});
    EXPECT_EQ(book["max_row"].toInt(), 44);
    const QJsonArray rows = book["rows"].toArray();
    EXPECT_EQ(rows[0].toArray(), (QJsonArray{"验卡时间", "姓名", "性别", "身份证号码", "民族", "出生日期", "签发机构",
                                            "有效日期", "地址", "更新地址", "站点", "时钟", "证件类型", "英文姓名",
                                            "国籍"}));
    EXPECT_EQ(rows[1].toArray()[3].toString().toStdString(), PersonIdNumber(1));
    EXPECT_EQ(rows[1].toArray()[10].toString(), "Gate A");
    EXPECT_TRUE(rows[1].toArray()[11].isNull());
    EXPECT_EQ(rows[42].toArray()[3].toString().toStdString(), PersonIdNumber(42));
    EXPECT_EQ(rows[42].toArray()[10].toString(), "Gate B");
    EXPECT_EQ(rows[42].toArray()[11].toString(), "异常");
    const QJsonObject cells = book["cells"].toObject();
    EXPECT_EQ(cells["K44"]["h"].toString(), "center");
    EXPECT_EQ(cells["K44"]["border"].toArray(), (QJsonArray{"thin", "thin", "thin", "thin"}));
    EXPECT_EQ(Widths(book).size(), 15u);

    QueryCriteria gateB = March();
    gateB.station = "Gate B";
    ASSERT_EQ(Run(query, gateB), QueryOutcome::Results);
    ASSERT_TRUE(Export(query, path).ok);
    const QJsonArray onlyB = ReadWorkbook(path)["rows"].toArray();
    ASSERT_EQ(onlyB.size(), 2);
    EXPECT_EQ(onlyB[1].toArray()[10].toString(), "Gate B");
}

// Reads that arrive after the query, some of them earlier in time than every read shown,
// change neither the count nor the pages nor the export; the next query has them.
TEST_F(ViewerOnStore, ExportIsWhatTheQueryCountedAndShowedWhileReadsArrive)
{
    TempDir dir(false);
    const std::string path = (dir.path() / "export.xlsx").string();
    StoreRecordQuery query(view, Settings());
    ASSERT_EQ(Run(query, March()), QueryOutcome::Results);
    std::vector<std::string> shown = view.Column(3);

    for (int n = 43; n <= 45; ++n)
        StoreOneRead("Gate C", n, SystemTime{2026, 3, 1, 1, 8, 0, uint16_t(n), 0});
    ASSERT_TRUE(Turn(query, true));
    EXPECT_EQ(view.totals, "总计：42条记录  当前记录：41 ～ 42  页数：2/2");
    for (const std::string& number : view.Column(3))
        shown.push_back(number);
    StoreOneRead("Gate C", 46);

    ASSERT_TRUE(Export(query, path).ok);
    EXPECT_EQ(ExportedIdNumbers(path), shown);
    EXPECT_EQ(shown.size(), 42u);

    ASSERT_EQ(Run(query, March()), QueryOutcome::Results);
    EXPECT_EQ(query.Total(), 46);
    ASSERT_TRUE(Export(query, path).ok);
    EXPECT_EQ(ExportedIdNumbers(path).size(), 46u);
}

// The export fetches the reads a slice at a time and writes each as it comes: over more
// reads than a slice holds the sheet is, row for row, what the pages showed.
TEST_F(ViewerOnStore, ExportOfMoreReadsThanASliceIsWhatThePagesShowed)
{
    {
        PgConnection connection(server.connection());
        const StoreDesk desk = TestDesk(connection, "Gate C");
        std::vector<StoredRead> reads;
        for (int n = 100; n < 2200; ++n)
            reads.push_back(PersonRead(n, SystemTime{2026, 3, 2, 3, uint16_t(n / 3600), uint16_t(n / 60 % 60),
                                                     uint16_t(n % 60), 0}));
        for (size_t at = 0; at < reads.size(); at += 500) {
            const auto batch = std::span<const StoredRead>(reads).subspan(at, std::min<size_t>(500, reads.size() - at));
            ASSERT_EQ(StoreReads(connection, desk, batch).stored, static_cast<int>(batch.size()));
        }
    }
    StoreRecordQuery query(view, Settings());
    ASSERT_EQ(Run(query, March()), QueryOutcome::Results);
    std::vector<ResultRow> shown = view.rows;
    while (Turn(query, true))
        shown.insert(shown.end(), view.rows.begin(), view.rows.end());
    ASSERT_EQ(shown.size(), 2142u);

    TempDir dir(false);
    const std::string path = (dir.path() / "export.xlsx").string();
    // So many reads leave the server only with a reason.
    ASSERT_TRUE(query.ExportNeedsReason());
    ASSERT_TRUE(Export(query, path, "a test of the export").ok);
    const QJsonArray rows = ReadWorkbook(path)["rows"].toArray();
    ASSERT_EQ(rows.size(), 2143);
    for (size_t i = 0; i < shown.size(); ++i) {
        QJsonArray expected;
        for (const int column : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, kStationColumn, kClockColumn, kKindNameColumn, kEnglishNameColumn,
                                 kNationalityColumn}) {
            const std::string text = Utf8FromGbk(shown[i][column]);
            expected.append(text.empty() ? QJsonValue() : QJsonValue(QString::fromStdString(text)));
        }
        ASSERT_EQ(rows[static_cast<qsizetype>(i) + 1].toArray(), expected) << i;
    }
}

// 取消 while the export waits on a server that hangs: it ends within moments, says
// nothing, and no workbook comes under the chosen name; the next export works.
TEST_F(ViewerOnStore, CancelledExportLeavesNoFileUnderTheChosenName)
{
    TempDir dir(false);
    const std::string path = (dir.path() / "export.xlsx").string();
    StoreRecordQuery query(view, Settings());
    ASSERT_EQ(Run(query, March()), QueryOutcome::Results);
    bool answered = false;
    {
        FrozenServer frozen(server.connection());
        ASSERT_TRUE(frozen.frozen());
        query.Export(path, {}, [&](const SheetSaveResult&) { answered = true; });
        ASSERT_TRUE(query.Busy());
        Spin([] { return false; }, 300);
        QElapsedTimer cancelled;
        cancelled.start();
        query.Cancel();
        ASSERT_TRUE(Spin([&] { return !query.Busy(); }, 3000));
        EXPECT_LT(cancelled.elapsed(), 2000);
    }
    Spin([] { return false; }, 200);
    EXPECT_FALSE(answered);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(view.messages.empty());
    ASSERT_TRUE(Export(query, path).ok);
    EXPECT_EQ(ExportedIdNumbers(path).size(), 42u);
}

// A desk's batch in flight when the query runs: its read has the lower number but commits
// after a later one. The query counts what its snapshot saw, and the export (after the
// batch committed) holds exactly those reads.
TEST_F(ViewerOnStore, CountAndExportAgreeWithABatchInFlight)
{
    TempDir dir(false);
    const std::string path = (dir.path() / "export.xlsx").string();
    PgConnection slow(server.connection());
    const StoreDesk slowDesk = TestDesk(slow, "Gate S");
    ASSERT_TRUE(slow.execScript("BEGIN").ok());
    ASSERT_EQ(StoreRead(slow, slowDesk, PersonRead(61, SystemTime{2026, 3, 1, 2, 9, 0, 0, 0})), StoreReadResult::Stored);
    StoreOneRead("Gate C", 62, SystemTime{2026, 3, 1, 2, 9, 2, 0, 0});

    StoreRecordQuery query(view, Settings());
    ASSERT_EQ(Run(query, March()), QueryOutcome::Results);
    EXPECT_EQ(query.Total(), 43);
    ASSERT_TRUE(slow.execScript("COMMIT").ok());

    ASSERT_TRUE(Export(query, path).ok);
    const std::vector<std::string> exported = ExportedIdNumbers(path);
    EXPECT_EQ(exported.size(), 43u);
    EXPECT_EQ(std::count(exported.begin(), exported.end(), PersonIdNumber(61)), 0);
    EXPECT_EQ(std::count(exported.begin(), exported.end(), PersonIdNumber(62)), 1);
}

TEST_F(ViewerOnStore, RefusedCriteriaAndAnAbsentServerSaySoWithTheServersReason)
{
    StoreRecordQuery query(view, Settings());
    QueryCriteria badId = March();
    badId.idNumber = "12345";
    EXPECT_EQ(Run(query, badId), QueryOutcome::Rejected);
    QueryCriteria reversed = March();
    std::swap(reversed.start, reversed.end);
    EXPECT_EQ(Run(query, reversed), QueryOutcome::Rejected);
    QueryCriteria nobody = March();
    nobody.name = GbkFromUtf8("无此人");
    EXPECT_EQ(Run(query, nobody), QueryOutcome::NoMatch);
    EXPECT_EQ(view.totals, "总计：0条记录");

    ASSERT_TRUE(server.stop());
    EXPECT_EQ(Run(query, March()), QueryOutcome::Rejected);
    EXPECT_FALSE(view.pagerEnabled);
    ASSERT_EQ(view.messages.size(), 3u);
    EXPECT_EQ(view.messages[0], "身份证号码长度无效");
    EXPECT_EQ(view.messages[1], "时间范围错误");
    // The few words, then libpq's own reason: the server's shutdown ended the connection.
    EXPECT_TRUE(view.messages[2].starts_with("数据库连接被服务器断开\n")) << view.messages[2];
    EXPECT_NE(view.messages[2].find("server"), std::string::npos) << view.messages[2];

    // A login the server does not know: its refusal in its own words.
    ASSERT_TRUE(server.start());
    StoreRecordQuery stranger(view, Settings(" user=nobody_here"));
    EXPECT_EQ(Run(stranger, March()), QueryOutcome::Rejected);
    EXPECT_TRUE(view.messages.back().starts_with("数据库拒绝登录\n")) << view.messages.back();
    EXPECT_NE(view.messages.back().find("nobody_here"), std::string::npos);
}

// The server stopped in the middle of the session: the query returns at once and runs
// on; the window paints and answers while it waits; 取消 ends the wait within moments,
// leaves no message, and once the server is back the next query works.
TEST_F(ViewerOnStore, AFrozenServerLeavesTheWindowResponsiveAndCancelEndsTheWait)
{
    TempDir dir(true);
    WriteStationSettings(dir.path().string(), "[Store]\nConnection=" + server.connection() + "\n");
    CNorlenDlg window;
    window.show();
    auto* queryButton = qobject_cast<QPushButton*>(FindControl(&window, kIdViewerQuery));
    auto* list = window.findChild<QTableWidget*>();
    QTreeWidget* tree = window.findChild<QTreeWidget*>();
    tree->setCurrentItem(tree->findItems("2026年", Qt::MatchExactly).front()->child(2));
    ASSERT_TRUE(Spin([&] { return list->rowCount() == 40 && queryButton->text() == "查询"; }));

    {
        FrozenServer frozen(server.connection());
        ASSERT_TRUE(frozen.frozen());
        QElapsedTimer clicked;
        clicked.start();
        queryButton->click();
        EXPECT_LT(clicked.elapsed(), 1000);
        EXPECT_EQ(queryButton->text(), "取消");
        // The tree stays open to the keys: a month picked now is asked for afterwards.
        EXPECT_TRUE(tree->isEnabled());

        // Half a second of waiting, the window painting throughout.
        QElapsedTimer waiting;
        waiting.start();
        int paints = 0;
        while (waiting.elapsed() < 500) {
            const QImage shot = window.grab().toImage();
            paints += shot.isNull() ? 0 : 1;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        EXPECT_GE(paints, 5);
        EXPECT_EQ(queryButton->text(), "取消");

        QElapsedTimer cancelled;
        cancelled.start();
        queryButton->click();
        ASSERT_TRUE(Spin([&] { return queryButton->text() == "查询"; }, 3000));
        EXPECT_LT(cancelled.elapsed(), 2000);
        EXPECT_TRUE(tree->isEnabled());
        EXPECT_EQ(list->rowCount(), 0);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
    queryButton->click();
    EXPECT_TRUE(Spin([&] { return list->rowCount() == 40 && queryButton->text() == "查询"; }));
}

// Reads dated more than five minutes ahead of their arrival are marked in the clock
// column, and the filter shows them alone.
TEST_F(ViewerOnStore, ReadsWithADoubtedTimeAreMarkedAndFiltered)
{
    const QDateTime ahead = QDateTime::currentDateTime().addSecs(3600);
    const SystemTime future{uint16_t(ahead.date().year()), uint16_t(ahead.date().month()), 0,
                            uint16_t(ahead.date().day()), uint16_t(ahead.time().hour()),
                            uint16_t(ahead.time().minute()), 0, 0};
    StoreOneRead("Gate F", 50, future);
    QueryCriteria all = March();
    all.start = SystemTime{2026, 1, 0, 1, 0, 0, 0, 0};
    all.end = SystemTime{2035, 12, 0, 31, 23, 59, 59, 0};

    StoreRecordQuery query(view, Settings());
    ASSERT_EQ(Run(query, all), QueryOutcome::Results);
    EXPECT_EQ(query.Total(), 43);
    ASSERT_TRUE(Turn(query, true));
    EXPECT_EQ(view.Column(kClockColumn), (std::vector<std::string>{"", "", "异常"}));

    QueryCriteria flagged = all;
    flagged.flaggedOnly = true;
    ASSERT_EQ(Run(query, flagged), QueryOutcome::Results);
    EXPECT_EQ(view.Column(3), std::vector<std::string>{PersonIdNumber(50)});
    EXPECT_EQ(view.Column(kClockColumn), std::vector<std::string>{"异常"});
}

// A heading sorts the whole result on the server: page 1 and every page after it, forward
// and back, the first, the last and a jumped-to page in the middle, are the pages an
// offset would cut from the plain ORDER BY of that column (then time and number), in
// either direction, ties in the column included; the columns the server does not keep
// sort the page alone. A new query is in time order again.
TEST_F(ViewerOnStore, AHeadingSortsTheWholeResultIntoKeysetPages)
{
    for (int n = 100; n < 200; ++n)
        StoreOneRead(n % 3 == 0 ? "Gate C" : n % 3 == 1 ? "Gate A" : "Gate B", n,
                     SystemTime{2026, 3, 2, uint16_t(3 + n % 5), 10, uint16_t(n % 7), 0, 0});
    PgConnection connection(server.connection());
    StoreRecordQuery query(view, Settings());
    ASSERT_EQ(Run(query, March()), QueryOutcome::Results);
    ASSERT_EQ(query.PageCount(), 4); // 142 reads

    // The page shown once the store has answered, after a turn that was to show one.
    const auto shownPage = [&](int turnsBefore) {
        EXPECT_TRUE(Spin([&] { return !query.Busy(); }));
        EXPECT_GT(view.pagesTurned, turnsBefore);
        return view.Column(kSectionColumn);
    };
    struct Order {
        int column;
        const char* sql;
        bool ascending;
    };
    for (const Order& order : {Order{0, "read_at", false}, Order{1, "name", true}, Order{kStationColumn, "station", false},
                               Order{2, "sex", true}, Order{3, "id_number", false}, Order{kKindNameColumn, "card_kind", true},
                               Order{kClockColumn, "clock_flag", false}}) {
        SCOPED_TRACE(std::string(order.sql) + (order.ascending ? " ascending" : " descending"));
        const char* direction = order.ascending ? "" : " DESC";
        const auto offsetPage = [&](int page) {
            const std::string sql = std::string("SELECT id FROM vossa.vossa_reads WHERE read_at >= '2026-03-01' AND") +
                                    " read_at < '2026-04-01' ORDER BY " + order.sql + direction + ", read_at" +
                                    direction + ", id" + direction + " LIMIT 40 OFFSET " + std::to_string((page - 1) * 40);
            const PgResult result = connection.exec(sql.c_str());
            std::vector<std::string> ids;
            for (int row = 0; row < result.rows(); ++row)
                ids.push_back("#" + result.text(row, 0));
            return ids;
        };
        int turns = view.pagesTurned;
        ASSERT_TRUE(query.SortWholeResult(order.column, order.ascending));
        EXPECT_EQ(shownPage(turns), offsetPage(1));
        EXPECT_EQ(query.Page(), 1);
        for (int page = 2; page <= 4; ++page) {
            EXPECT_TRUE(Turn(query, true));
            EXPECT_EQ(view.Column(kSectionColumn), offsetPage(page)) << page;
        }
        for (int page = 3; page >= 1; --page) {
            EXPECT_TRUE(Turn(query, false));
            EXPECT_EQ(view.Column(kSectionColumn), offsetPage(page)) << page;
        }
        // Jumps from the ends and from the page shown, past pages on either side.
        for (const int page : {4, 2, 3, 1, 3}) {
            turns = view.pagesTurned;
            query.ShowPage(page);
            EXPECT_EQ(shownPage(turns), offsetPage(page)) << page;
            EXPECT_EQ(query.Page(), page);
        }
        EXPECT_EQ(view.totals, "总计：142条记录  当前记录：81 ～ 120  页数：3/4");
    }
    // A masked login's numbers sort as it sees them: the order tells nothing the mask hides.
    ASSERT_TRUE(connection.execScript("CREATE ROLE masked_clerk LOGIN IN ROLE postgres_viewer").ok());
    StoreView maskedView;
    StoreRecordQuery masked(maskedView, Settings(" user=masked_clerk"));
    maskedView.ended.reset();
    ASSERT_EQ(masked.RunQuery(March()), QueryOutcome::Running);
    ASSERT_TRUE(Spin([&] { return maskedView.ended.has_value() && !masked.Busy(); }));
    ASSERT_TRUE(masked.SortWholeResult(3, false));
    ASSERT_TRUE(Spin([&] { return maskedView.pagesTurned == 1 && !masked.Busy(); }));
    const PgResult maskedOrder = connection.exec(
        "SELECT id FROM vossa.vossa_reads WHERE read_at >= '2026-03-01' AND read_at < '2026-04-01'"
        " ORDER BY vossa.vossa_mask_number(id_number) DESC, read_at DESC, id DESC LIMIT 40");
    std::vector<std::string> maskedIds;
    for (int row = 0; row < maskedOrder.rows(); ++row)
        maskedIds.push_back("#" + maskedOrder.text(row, 0));
    EXPECT_EQ(maskedView.Column(kSectionColumn), maskedIds);

    // 民族 is in the card's text only: the page alone is sorted, by the window.
    EXPECT_FALSE(query.SortWholeResult(4, true));
    ASSERT_EQ(Run(query, March()), QueryOutcome::Results);
    ASSERT_TRUE(Turn(query, true));
    PgResult timeOrder = connection.exec("SELECT id FROM vossa.vossa_reads ORDER BY read_at, id OFFSET 40 LIMIT 1");
    EXPECT_EQ(view.Column(kSectionColumn).front(), "#" + timeOrder.text(0, 0));
}

// In the window on the store: a click on 验卡时间 after a query shows the newest reads of
// the whole result, End on the pager the last page, and the keyboard stays on the pager
// while the store answers.
TEST_F(ViewerOnStore, TheWindowShowsTheNewestReadsAndTheLastPageOfTheWholeResult)
{
    TempDir dir(true);
    WriteStationSettings(dir.path().string(), "[Store]\nConnection=" + server.connection() + "\n");
    for (int n = 100; n < 160; ++n)
        StoreOneRead("Gate C", n, SystemTime{2026, 3, 0, 20, 10, uint16_t(n % 60), 0, 0});
    CNorlenDlg window;
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    auto* list = window.findChild<QTableWidget*>();
    auto* pager = qobject_cast<PageArrows*>(FindControl(&window, kIdViewerPager));
    auto* totals = qobject_cast<QLabel*>(FindControl(&window, kIdViewerTotals));
    QTreeWidget* tree = window.findChild<QTreeWidget*>();
    tree->setCurrentItem(tree->findItems("2026年", Qt::MatchExactly).front()->child(2));
    ASSERT_TRUE(Spin([&] { return list->rowCount() == 40 && pager->isEnabled(); }));
    const auto column = [&](int c) {
        QStringList texts;
        for (int r = 0; r < list->rowCount(); ++r)
            texts << list->item(r, c)->text();
        return texts;
    };
    PgConnection connection(server.connection());
    const auto idsOf = [&](const char* sql) {
        QStringList ids;
        const PgResult result = connection.exec(sql);
        for (int row = 0; row < result.rows(); ++row)
            ids << QString::fromStdString("#" + result.text(row, 0));
        return ids;
    };

    QHeaderView* header = list->horizontalHeader();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(0) + 5, header->height() / 2));
    ASSERT_TRUE(Spin([&] { return column(kSectionColumn) == idsOf("SELECT id FROM vossa.vossa_reads ORDER BY read_at DESC,"
                                                                  " id DESC LIMIT 40"); }));
    EXPECT_EQ(column(0).front(), QString("2026-03-20 10:59:00"));

    pager->setFocus();
    QTest::keyClick(pager, Qt::Key_End);
    ASSERT_TRUE(Spin([&] { return totals->text().endsWith("页数：3/3"); }));
    EXPECT_EQ(column(kSectionColumn), idsOf("SELECT id FROM vossa.vossa_reads ORDER BY read_at DESC, id DESC OFFSET 80"));
    EXPECT_TRUE(Spin([&] { return pager->hasFocus(); }));
    QTest::keyClick(pager, Qt::Key_Left);
    ASSERT_TRUE(Spin([&] { return totals->text().endsWith("页数：2/3"); }));
    EXPECT_TRUE(Spin([&] { return pager->hasFocus(); }));
    EXPECT_EQ(window.focusWidget(), pager);
}

// A viewer's login (a member of vossa_viewer, nothing else) can do everything the viewer
// does: count, page, photo, stations, export.
TEST_F(ViewerOnStore, AViewersLoginDoesAllTheViewerDoes)
{
    PgConnection admin(server.connection());
    ASSERT_TRUE(admin.exec("CREATE ROLE viewer_login LOGIN IN ROLE postgres_viewer").ok());
    TempDir dir(false);
    StoreRecordQuery query(view, Settings(" user=viewer_login"));
    ASSERT_EQ(Run(query, March()), QueryOutcome::Results);
    EXPECT_EQ(query.Total(), 42);
    ASSERT_TRUE(Turn(query, true));
    EXPECT_EQ(Photo(query, view.rows.back()), PersonPhoto(42));
    EXPECT_EQ(Stations(query), (std::vector<std::string>{"Gate A", "Gate B"}));
    EXPECT_TRUE(Export(query, (dir.path() / "v.xlsx").string()).ok);
    EXPECT_TRUE(view.messages.empty()) << view.messages.front();
}

// A query and an export each leave one line in the server's access log: the login, the
// program, the desk's station label, the criteria and the rows. When no line can be
// written, no read is shown and no workbook written.
TEST_F(ViewerOnStore, AQueryAndAnExportLeaveOneLineEachInTheAccessLog)
{
    PgConnection admin(server.connection());
    ASSERT_TRUE(admin.exec("CREATE ROLE viewer_login LOGIN IN ROLE postgres_viewer").ok());
    TempDir dir(false);
    StoreRecordQuery query(view, Settings(" user=viewer_login"));
    QueryCriteria gateA = March();
    gateA.station = "Gate A";
    view.maleChecked = false;
    ASSERT_EQ(Run(query, gateA), QueryOutcome::Results);
    ASSERT_EQ(query.Total(), 20);
    ASSERT_TRUE(Export(query, (dir.path() / "a.xlsx").string()).ok);

    const std::string criteria = "2026-03-01 00:00:00 .. 2026-03-31 23:59:59; 站点=Gate A; 性别=女";
    const std::vector<std::string> written = {
        "viewer_login | norlen | Test desk | query | " + criteria + " | 20",
        "viewer_login | norlen | Test desk | export | " + criteria + " | 20",
    };
    EXPECT_EQ(AccessLogLines(admin), written);

    // The log takes no more lines.
    ASSERT_TRUE(admin.exec("ALTER TABLE vossa.vossa_access_log ADD CONSTRAINT log_full CHECK (false) NOT VALID").ok());
    const SheetSaveResult refused = Export(query, (dir.path() / "b.xlsx").string());
    EXPECT_FALSE(refused.ok);
    EXPECT_NE(Utf8FromGbk(refused.message).find("log_full"), std::string::npos) << Utf8FromGbk(refused.message);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "b.xlsx"));
    EXPECT_EQ(Run(query, gateA), QueryOutcome::Rejected);
    EXPECT_TRUE(view.rows.empty());
    EXPECT_FALSE(view.pagerEnabled);
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_NE(view.messages[0].find("log_full"), std::string::npos) << view.messages[0];
    EXPECT_EQ(AccessLogLines(admin), written);
}

// With a standby in the list the viewer reads there: query, page, photo and export as on
// the primary, each with its line in the primary's access log written first and the rows
// the standby handed over put in after; a primary that takes no line leaves nothing shown.
TEST_F(ViewerOnStore, OnAStandbyEveryReadHasItsLineOnThePrimary)
{
    PgConnection admin(server.connection());
    ASSERT_TRUE(admin.exec("CREATE ROLE viewer_login LOGIN IN ROLE postgres_viewer").ok());
    PgTestServer standby(StandbyOf{server});
    ASSERT_EQ(standby.error(), "");
    TempDir dir(false);
    const std::string path = (dir.path() / "s.xlsx").string();
    StoreRecordQuery query(view, {"host=" + server.host() + "," + standby.host() + " user=viewer_login dbname=postgres",
                                  "Test desk"});
    ASSERT_EQ(Run(query, March()), QueryOutcome::Results) << (view.messages.empty() ? "" : view.messages.front());
    EXPECT_EQ(query.Total(), 42);
    ASSERT_TRUE(Turn(query, true));
    EXPECT_EQ(view.Column(kStationColumn), (std::vector<std::string>{"Gate A", "Gate B"}));
    const std::string photoId = view.rows.back()[kSectionColumn].substr(1);
    EXPECT_EQ(Photo(query, view.rows.back()), PersonPhoto(42));
    ASSERT_TRUE(Export(query, path).ok);
    EXPECT_EQ(ExportedIdNumbers(path).size(), 42u);
    EXPECT_TRUE(view.messages.empty()) << view.messages.front();

    PgConnection onStandby(standby.connection(), {.target = PgTarget::PreferStandby});
    ASSERT_TRUE(onStandby.onStandby());
    EXPECT_EQ(ServerNumber(onStandby, "SELECT count(*) FROM pg_stat_activity WHERE usename = 'viewer_login'"
                                      " AND application_name = 'norlen Test desk'"), 1);
    const std::string line = "viewer_login | norlen | Test desk | ";
    const std::string march = "2026-03-01 00:00:00 .. 2026-03-31 23:59:59";
    const std::vector<std::string> written = {line + "query | " + march + " | 42", line + "page | " + march + " | 2",
                                              line + "photo | read " + photoId + " | 1",
                                              line + "export | " + march + " | 42"};
    EXPECT_EQ(AccessLogLines(admin), written);

    ASSERT_TRUE(admin.exec("ALTER TABLE vossa.vossa_access_log ADD CONSTRAINT log_full CHECK (false) NOT VALID").ok());
    EXPECT_FALSE(Export(query, (dir.path() / "t.xlsx").string()).ok);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "t.xlsx"));
    EXPECT_EQ(Run(query, March()), QueryOutcome::Rejected);
    EXPECT_TRUE(view.rows.empty());
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_NE(view.messages[0].find("log_full"), std::string::npos) << view.messages[0];
    EXPECT_EQ(AccessLogLines(admin), written);
}

// On the standby a read goes ahead only with the caller's own open line, written on the
// primary for that very action, desk and criteria.
TEST_F(ViewerOnStore, OnAStandbyAReadWithoutItsLineIsRefused)
{
    PgConnection admin(server.connection());
    ASSERT_TRUE(admin.execScript("CREATE ROLE viewer_login LOGIN IN ROLE postgres_viewer;"
                                 " CREATE ROLE other_viewer LOGIN IN ROLE postgres_viewer").ok());
    PgTestServer standby(StandbyOf{server});
    ASSERT_EQ(standby.error(), "");
    PgConnection writer(server.connection() + " user=viewer_login");
    PgConnection other(server.connection() + " user=other_viewer");
    PgConnection reader(standby.connection() + " user=viewer_login", {.target = PgTarget::PreferStandby});
    ASSERT_TRUE(writer.connected() && other.connected() && reader.onStandby());
    const auto lineOf = [](PgConnection& connection, const char* criteria) {
        const PgResult line =
            connection.exec("SELECT vossa.vossa_access_line('photo', 'Desk', $1, NULL, NULL, NULL, NULL, NULL, NULL, '')",
                            {PgParam::Text(criteria)});
        return line.ok() ? line.text(0, 0) : "failed: " + line.error();
    };
    const std::string own = lineOf(writer, "read 1");
    const std::string otherCriteria = lineOf(writer, "read 2");
    const std::string othersLine = lineOf(other, "read 1");
    const std::string completed = lineOf(writer, "read 1");
    // A query's line names its window: the same words over another window are not it.
    const PgResult march = writer.exec("SELECT vossa.vossa_access_line('query', 'Desk', 'March', '2026-03-01',"
                                       " '2026-04-01', NULL, NULL, NULL, NULL, '')");
    ASSERT_TRUE(march.ok()) << march.error();
    const std::string marchLine = march.text(0, 0);
    ASSERT_TRUE(writer.exec(("SELECT vossa.vossa_complete_access(" + completed + ", 1)").c_str()).ok());
    // Another login's line is not the caller's to complete.
    ASSERT_TRUE(writer.exec(("SELECT vossa.vossa_complete_access(" + othersLine + ", 7)").c_str()).ok());
    EXPECT_EQ(ServerNumber(admin, ("SELECT rows FROM vossa.vossa_access_log WHERE seq = " + othersLine).c_str()), -1);
    // Every line and the completion are on the standby once the completion is.
    PgConnection standbyAdmin(standby.connection(), {.target = PgTarget::PreferStandby});
    ASSERT_TRUE(WaitFor([&] {
        return ServerNumber(standbyAdmin, ("SELECT rows FROM vossa.vossa_access_log WHERE seq = " + completed).c_str()) == 1;
    }, 10000));

    const std::string photo = "SELECT vossa.vossa_read_photo('Desk', 1)";
    const auto query = [](const char* from) {
        return std::string("SELECT * FROM vossa.vossa_query_reads('Desk', 'March', '") + from +
               "', '2026-04-01', NULL, NULL, NULL, NULL, NULL, false, 40)";
    };
    struct Case {
        std::string named, call;
        const char* state; // "" when the read goes ahead
    };
    for (const Case& c : {Case{"", photo, "42501"}, Case{"x1", photo, "42501"}, Case{otherCriteria, photo, "42501"},
                          Case{othersLine, photo, "42501"}, Case{completed, photo, "42501"},
                          Case{marchLine, query("2026-02-01"), "42501"}, Case{own, photo, ""},
                          Case{marchLine, query("2026-03-01"), ""}}) {
        SCOPED_TRACE(c.named + ": " + c.call);
        ASSERT_TRUE(reader.exec("SELECT set_config('vossa.access_line', $1, false)", {PgParam::Text(c.named)}).ok());
        const PgResult read = reader.exec(c.call.c_str());
        EXPECT_EQ(read.sqlState(), c.state) << read.error();
    }
}

// A viewer's folder whose [Store] names only the viewer's own login uses the store; one
// whose connection cannot be used says so on the totals line and queries the archive.
TEST_F(ViewerOnStore, AFolderWithOnlyTheViewersOwnConnectionUsesTheStore)
{
    TempDir dir(true);
    WriteStationSettings(dir.path().string(), "[Store]\nViewerConnection=" + server.connection() + "\n");
    {
        CNorlenDlg window;
        EXPECT_FALSE(window.findChild<QTableWidget*>()->isColumnHidden(kStationColumn));
        auto* stations = qobject_cast<QComboBox*>(FindControl(&window, kIdViewerStation));
        ASSERT_NE(stations, nullptr);
        EXPECT_TRUE(Spin([&] { return Items(*stations) == QStringList{"", "Gate A", "Gate B"}; }));
    }
    WriteStationSettings(dir.path().string(),
                         "[Store]\nViewerConnection=" + server.connection() + " " + std::string(5000, ' ') + "x\n");
    CNorlenDlg refused;
    EXPECT_TRUE(refused.findChild<QTableWidget*>()->isColumnHidden(kStationColumn));
    EXPECT_EQ(qobject_cast<QLabel*>(FindControl(&refused, kIdViewerTotals))->text(),
              "数据库设置有误：[Store] 的连接设置过长，查询的是本机档案");
}

TEST_F(ViewerOnStore, WindowShowsTheStoreColumnsAndFiltersOnlyWithAStore)
{
    TempDir dir(true);
    {
        CNorlenDlg files;
        EXPECT_TRUE(files.findChild<QTableWidget*>()->isColumnHidden(kStationColumn));
        EXPECT_TRUE(files.findChild<QTableWidget*>()->isColumnHidden(kClockColumn));
        EXPECT_EQ(FindControl(&files, kIdViewerStation), nullptr);
        EXPECT_EQ(FindControl(&files, kIdViewerFlagged), nullptr);
        // The card checks are the archive's: their filter and column without a store only.
        EXPECT_NE(FindControl(&files, kIdViewerCardCheck), nullptr);
        EXPECT_FALSE(files.findChild<QTableWidget*>()->isColumnHidden(kChecksColumn));
    }
    WriteStationSettings(dir.path().string(), "[Store]\nConnection=" + server.connection() + "\n");
    CNorlenDlg store;
    EXPECT_FALSE(store.findChild<QTableWidget*>()->isColumnHidden(kStationColumn));
    EXPECT_FALSE(store.findChild<QTableWidget*>()->isColumnHidden(kClockColumn));
    EXPECT_NE(qobject_cast<QCheckBox*>(FindControl(&store, kIdViewerFlagged)), nullptr);
    EXPECT_EQ(FindControl(&store, kIdViewerCardCheck), nullptr);
    EXPECT_TRUE(store.findChild<QTableWidget*>()->isColumnHidden(kChecksColumn));
    auto* stations = qobject_cast<QComboBox*>(FindControl(&store, kIdViewerStation));
    ASSERT_NE(stations, nullptr);
    EXPECT_TRUE(Spin([&] { return Items(*stations) == QStringList{"", "Gate A", "Gate B"}; }));

    // Stations that send their first read later join the filter at the next query (here
    // the month shortcut's) and whenever the filter is opened, the typed text kept.
    StoreOneRead("Gate C", 43);
    QTreeWidget* tree = store.findChild<QTreeWidget*>();
    const QList<QTreeWidgetItem*> year = tree->findItems("2026年", Qt::MatchExactly);
    ASSERT_EQ(year.size(), 1);
    tree->setCurrentItem(year.front()->child(2));
    EXPECT_TRUE(Spin([&] { return store.findChild<QTableWidget*>()->rowCount() == 40; }));
    EXPECT_EQ(Items(*stations), (QStringList{"", "Gate A", "Gate B", "Gate C"}));

    stations->setEditText("Gate");
    StoreOneRead("Gate D", 44);
    stations->showPopup();
    EXPECT_TRUE(Spin([&] { return Items(*stations).size() == 5; }));
    EXPECT_EQ(Items(*stations), (QStringList{"", "Gate A", "Gate B", "Gate C", "Gate D"}));
    EXPECT_EQ(stations->currentText(), "Gate");
    stations->hidePopup();
}

// A viewer's login sees ID numbers and addresses masked in every row it receives, a page,
// the export and the detail's record alike; a login with the full-view right sees them
// whole, and its looks are marked so in the access log. An export of more reads than the
// store lets go without a reason needs one, which the log keeps.
TEST_F(ViewerOnStore, MaskedAndFullViewLoginsAndTheExportsReason)
{
    PgConnection admin(server.connection());
    ASSERT_TRUE(admin.execScript("CREATE ROLE clerk LOGIN IN ROLE postgres_viewer;"
                                 " CREATE ROLE chief_clerk LOGIN IN ROLE postgres_viewer, postgres_full_view;"
                                 " UPDATE vossa.vossa_store SET export_reason_rows = 40")
                    .ok());
    TempDir dir(false);
    const std::string path = (dir.path() / "masked.xlsx").string();
    StoreRecordQuery masked(view, Settings(" user=clerk"));
    ASSERT_EQ(Run(masked, March()), QueryOutcome::Results);
    std::vector<std::string> numbers = view.Column(3);
    ASSERT_TRUE(Turn(masked, true));
    for (const std::string& number : view.Column(3))
        numbers.push_back(number);
    ASSERT_EQ(numbers.size(), 42u);
    EXPECT_EQ(numbers.front(), PersonIdNumber(1).substr(0, 6) + "********" + PersonIdNumber(1).substr(14));
    for (const std::string& number : numbers)
        EXPECT_EQ(number.substr(6, 8), "********") << number;

    // Forty-two reads are more than forty: no export without a reason.
    EXPECT_TRUE(masked.ExportNeedsReason());
    const SheetSaveResult refused = Export(masked, path);
    EXPECT_FALSE(refused.ok);
    EXPECT_FALSE(std::filesystem::exists(path));
    ASSERT_TRUE(Export(masked, path, "公安协查 2026-17").ok);
    const std::vector<std::string> exported = ExportedIdNumbers(path);
    ASSERT_EQ(exported.size(), 42u);
    for (const std::string& number : exported)
        EXPECT_EQ(number.substr(6, 8), "********") << number;
    const QJsonObject book = ReadWorkbook(path);
    const QJsonArray rows = book["rows"].toArray();
    for (qsizetype i = 1; i < rows.size(); ++i)
        EXPECT_LE(rows[i].toArray()[8].toString().size(), 6) << rows[i].toArray()[8].toString().toStdString();
    // The first sheet names who exported, when (the server's time), from what and why; the
    // workbook opens on the reads.
    EXPECT_EQ(book["sheets"].toArray(), (QJsonArray{"导出说明", "Sheet1"}));
    const QJsonArray about = book["first"].toArray();
    ASSERT_EQ(about.size(), 5);
    EXPECT_EQ(about[0].toArray(), (QJsonArray{"导出人", "clerk"}));
    EXPECT_EQ(about[1].toArray()[0].toString(), "导出时间");
    EXPECT_TRUE(QDateTime::fromString(about[1].toArray()[1].toString(), "yyyy-MM-dd HH:mm:ss").isValid())
        << about[1].toArray()[1].toString().toStdString();
    EXPECT_EQ(about[2].toArray(), (QJsonArray{"查询条件", "2026-03-01 00:00:00 .. 2026-03-31 23:59:59"}));
    EXPECT_EQ(about[3].toArray(), (QJsonArray{"导出原因", "公安协查 2026-17"}));
    EXPECT_EQ(about[4].toArray(), (QJsonArray{"记录数", 42}));

    StoreRecordQuery whole(view, Settings(" user=chief_clerk"));
    ASSERT_EQ(Run(whole, March()), QueryOutcome::Results);
    EXPECT_EQ(view.Column(3).front(), PersonIdNumber(1));

    const PgResult lines = admin.exec(
        "SELECT login || ' ' || action || ' ' || full_view || ' ' || reason FROM vossa.vossa_access_log ORDER BY seq");
    std::vector<std::string> written;
    for (int row = 0; row < lines.rows(); ++row)
        written.push_back(lines.text(row, 0));
    EXPECT_EQ(written, (std::vector<std::string>{"clerk query false ", "clerk page false ",
                                                 "clerk export false 公安协查 2026-17", "chief_clerk query true "}));
}

// 统计 on the store: the charts of the pickers' days and the station chosen come from the
// server's kept counts, and the look is a line of the access log with its criteria and no
// rows.
TEST_F(ViewerOnStore, TheFiguresOfTheStoreAreItsCountsAndALineOfItsLog)
{
    TempDir dir(true);
    WriteStationSettings(dir.path().string(), "[Store]\nConnection=" + server.connection() + "\nStation=Desk 9\n");
    StoreOneRead("Gate A", 60, SystemTime{2026, 3, 0, 3, 23, 59, 59, 0});
    CNorlenDlg window;
    window.show();
    const QList<QDateEdit*> dates = window.findChildren<QDateEdit*>();
    ASSERT_EQ(dates.size(), 2);
    dates[0]->setDate(QDate(2026, 3, 1));
    dates[1]->setDate(QDate(2026, 3, 31));
    qobject_cast<QComboBox*>(FindControl(&window, kIdViewerStation))->setEditText("Gate A");
    ChartBars days, stations;
    QTimer::singleShot(0, [&] {
        auto* figures = qobject_cast<FiguresWindow*>(QApplication::activeModalWidget());
        ASSERT_NE(figures, nullptr);
        EXPECT_TRUE(Spin([&] { return figures->tabs()->count() == 6; }));
        days = BarsOf(ChartOfTab(figures->tabs(), 0));
        stations = BarsOf(ChartOfTab(figures->tabs(), 2));
        figures->close();
    });
    qobject_cast<QPushButton*>(FindControl(&window, kIdViewerFigures))->click();
    ASSERT_EQ(days["读卡数"].size(), 31u);
    PgConnection admin(server.connection());
    for (const auto& [day, count] : days["读卡数"]) {
        const std::string plain = "SELECT count(*) FROM vossa.vossa_reads WHERE station = 'Gate A' AND read_at::date = '2026-" +
                                  day + "'";
        EXPECT_EQ(count, ServerNumber(admin, plain.c_str())) << day;
    }
    EXPECT_EQ(days["读卡数"][1].second, 41);
    EXPECT_EQ(stations["读卡数"], (std::vector<std::pair<std::string, long long>>{{"Gate A", 42}}));
    const std::vector<std::string> log = AccessLogLines(admin);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "vossa | norlen Desk 9 | Desk 9 | figures | 2026-03-01 00:00:00 .. 2026-03-31 23:59:59; 站点=Gate A | 0");
}
