// The record viewer on the shared store: the same criteria, messages, totals and pages
// across stations, a station filter and column, photos from the server, the export's
// walk, and a clear message when the server is away; the window shows the station column
// and filter only with a store.
#include "pg_test_server.h"
#include "store_fixture.h"

#include "../norlen/fake_query_view.h"
#include "../norlen/workbook_reader.h"
#include "dialog_units.h"
#include "export_results.h"
#include "norlen_dialog.h"
#include "store_reads.h"
#include "store_record_query.h"
#include "store_schema.h"
#include "temp_dir.h"
#include "viewer_template.h"

#include <QComboBox>
#include <QTableWidget>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

class ViewerOnStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(server.error(), "");
        PgConnection connection(server.connection());
        ASSERT_TRUE(connection.connected() && EnsureStoreSchema(connection));
        // 41 reads at Gate A on 2026-03-02, one at Gate B.
        for (int n = 1; n <= 42; ++n)
            StoreOneRead(n == 42 ? "Gate B" : "Gate A", n);
    }

    // The n-th person read at the station on 2026-03-02.
    void StoreOneRead(const std::string& station, int n)
    {
        PgConnection connection(server.connection());
        const SystemTime time{2026, 3, 1, 2, 9, uint16_t(n), 0, 0};
        ASSERT_EQ(StoreRead(connection, station, PersonRead(n, time)), StoreReadResult::Stored);
    }

    static QStringList Items(const QComboBox& box)
    {
        QStringList items;
        for (int i = 0; i < box.count(); ++i)
            items << box.itemText(i);
        return items;
    }

    QueryCriteria March() const
    {
        QueryCriteria criteria;
        criteria.start = SystemTime{2026, 3, 0, 1, 0, 0, 0, 0};
        criteria.end = SystemTime{2026, 3, 0, 31, 23, 59, 59, 0};
        return criteria;
    }

    PgTestServer server;
    FakeQueryView view;
};

} // namespace

TEST_F(ViewerOnStore, PagesAcrossStationsWithTheStationColumnAndFilter)
{
    StoreRecordQuery query(view, server.connection());
    ASSERT_EQ(query.RunQuery(March()), QueryOutcome::Results);
    EXPECT_EQ(query.Total(), 42);
    EXPECT_EQ(query.PageCount(), 2);
    EXPECT_EQ(view.rows.size(), 40u);
    EXPECT_TRUE(view.pagerEnabled);
    EXPECT_EQ(view.totals, "总计：42条记录  当前记录：1 ～ 40  页数：1/2");
    EXPECT_EQ(view.Column(0).front(), "2026-03-02 09:01:00");
    EXPECT_EQ(view.Column(kStationColumn).front(), "Gate A");

    ASSERT_TRUE(query.ShowNextPage());
    EXPECT_EQ(view.Column(kStationColumn), (std::vector<std::string>{"Gate A", "Gate B"}));
    EXPECT_FALSE(query.ShowNextPage());
    EXPECT_EQ(query.PhotoOfRow(view.rows.back()), PersonPhoto(42));
    ASSERT_TRUE(query.ShowPreviousPage());
    EXPECT_EQ(view.rows.size(), 40u);

    QueryCriteria gateB = March();
    gateB.station = "Gate B";
    ASSERT_EQ(query.RunQuery(gateB), QueryOutcome::Results);
    EXPECT_EQ(query.Total(), 1);
    EXPECT_EQ(view.Column(3), std::vector<std::string>{PersonIdNumber(42)});
    int exported = 0;
    query.VisitExportMatches([&](const std::string&, const IdentityRecord&, const std::string&) { ++exported; });
    EXPECT_EQ(exported, 1);

    // One box: only that sex (odd persons are male).
    view.femaleChecked = false;
    ASSERT_EQ(query.RunQuery(March()), QueryOutcome::Results);
    EXPECT_EQ(query.Total(), 21);
    EXPECT_EQ(query.Stations(), (std::vector<std::string>{"Gate A", "Gate B"}));
}

// The sheet has the archive's ten columns and then the station of each read, title
// merged across all eleven; the rows follow the query's criteria.
TEST_F(ViewerOnStore, ExportNamesEachReadsStationInALastColumn)
{
    TempDir dir(false);
    const std::string path = (dir.path() / "结果.xlsx").string();
    StoreRecordQuery query(view, server.connection());
    ASSERT_EQ(query.RunQuery(March()), QueryOutcome::Results);
    ASSERT_TRUE(ExportResults(query, path).ok);

    const QJsonObject book = ReadWorkbook(path, {"K2", "K44"});
    EXPECT_EQ(book["merged"].toArray(), QJsonArray{"A1:N1"});
    EXPECT_EQ(book["max_row"].toInt(), 44);
    const QJsonArray rows = book["rows"].toArray();
    EXPECT_EQ(rows[0].toArray(), (QJsonArray{"验卡时间", "姓名", "性别", "身份证号码", "民族", "出生日期", "签发机构",
                                            "有效日期", "地址", "更新地址", "站点", "证件类型", "英文姓名", "国籍"}));
    EXPECT_EQ(rows[1].toArray()[3].toString().toStdString(), PersonIdNumber(1));
    EXPECT_EQ(rows[1].toArray()[10].toString(), "Gate A");
    EXPECT_EQ(rows[42].toArray()[3].toString().toStdString(), PersonIdNumber(42));
    EXPECT_EQ(rows[42].toArray()[10].toString(), "Gate B");
    const QJsonObject cells = book["cells"].toObject();
    EXPECT_EQ(cells["K44"]["h"].toString(), "center");
    EXPECT_EQ(cells["K44"]["border"].toArray(), (QJsonArray{"thin", "thin", "thin", "thin"}));
    EXPECT_EQ(Widths(book).size(), 14u);

    QueryCriteria gateB = March();
    gateB.station = "Gate B";
    ASSERT_EQ(query.RunQuery(gateB), QueryOutcome::Results);
    ASSERT_TRUE(ExportResults(query, path).ok);
    const QJsonArray onlyB = ReadWorkbook(path)["rows"].toArray();
    ASSERT_EQ(onlyB.size(), 2);
    EXPECT_EQ(onlyB[1].toArray()[10].toString(), "Gate B");
}

TEST_F(ViewerOnStore, RefusedCriteriaAndAnAbsentServerSaySo)
{
    StoreRecordQuery query(view, server.connection());
    QueryCriteria badId = March();
    badId.idNumber = "12345";
    EXPECT_EQ(query.RunQuery(badId), QueryOutcome::Rejected);
    QueryCriteria reversed = March();
    std::swap(reversed.start, reversed.end);
    EXPECT_EQ(query.RunQuery(reversed), QueryOutcome::Rejected);
    QueryCriteria nobody = March();
    nobody.name = GbkFromUtf8("无此人");
    EXPECT_EQ(query.RunQuery(nobody), QueryOutcome::NoMatch);
    EXPECT_EQ(view.totals, "总计：0条记录");

    ASSERT_TRUE(server.stop());
    EXPECT_EQ(query.RunQuery(March()), QueryOutcome::Rejected);
    EXPECT_FALSE(view.pagerEnabled);
    EXPECT_EQ(view.messages, (std::vector<std::string>{"身份证号码长度无效", "时间范围错误", "无法连接数据库服务器"}));
}

TEST_F(ViewerOnStore, WindowShowsTheStationColumnAndFilterOnlyWithAStore)
{
    TempDir dir(true);
    {
        CNorlenDlg files;
        EXPECT_TRUE(files.findChild<QTableWidget*>()->isColumnHidden(kStationColumn));
        EXPECT_EQ(files.findChild<QComboBox*>(), nullptr);
    }
    WriteStationSettings(dir.path().string(), "[Store]\nConnection=" + server.connection() + "\n");
    CNorlenDlg store;
    EXPECT_FALSE(store.findChild<QTableWidget*>()->isColumnHidden(kStationColumn));
    auto* stations = qobject_cast<QComboBox*>(FindControl(&store, kIdViewerStation));
    ASSERT_NE(stations, nullptr);
    EXPECT_EQ(Items(*stations), (QStringList{"", "Gate A", "Gate B"}));

    // Stations that send their first read later join the filter at the next query (here
    // the month shortcut's) and whenever the filter is opened, the typed text kept.
    StoreOneRead("Gate C", 43);
    QTreeWidget* tree = store.findChild<QTreeWidget*>();
    const QList<QTreeWidgetItem*> year = tree->findItems("2026年", Qt::MatchExactly);
    ASSERT_EQ(year.size(), 1);
    tree->setCurrentItem(year.front()->child(2));
    EXPECT_EQ(store.findChild<QTableWidget*>()->rowCount(), 40);
    EXPECT_EQ(Items(*stations), (QStringList{"", "Gate A", "Gate B", "Gate C"}));

    stations->setEditText("Gate");
    StoreOneRead("Gate D", 44);
    stations->showPopup();
    EXPECT_EQ(Items(*stations), (QStringList{"", "Gate A", "Gate B", "Gate C", "Gate D"}));
    EXPECT_EQ(stations->currentText(), "Gate");
    stations->hidePopup();
}
