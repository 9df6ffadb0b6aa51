// The viewer window's arithmetic without widgets: month windows of the tree, the column
// sort and its directions, the resize layout and the detail window's record.
#include "norlen/detail_record.h"
#include "platform/gbk.h"
#include "norlen/month_tree.h"
#include "norlen/result_sort.h"
#include "norlen/viewer_layout.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

// MonthNodeData packs a year and month into the number a tree node carries, and MonthWindowFor
// turns it back into a first and last second. The test goes through both, so they must agree on
// the packing.
TEST(MonthTree, MonthWindowCoversTheWholeMonth)
{
    struct Case {
        int year, month, lastDay;
    };
    // February covers each leap year rule: 2008 divides by 4, 2000 by 400, and 2100 by 100 but not
    // by 400, so it has 28 days. April and December add months of 30 and 31 days.
    for (const Case& c : {Case{2008, 2, 29}, Case{2009, 2, 28}, Case{2000, 2, 29}, Case{2100, 2, 28},
                          Case{2009, 4, 30}, Case{2035, 12, 31}}) {
        // The trace reads as year and month together, for example 200802.
        SCOPED_TRACE(c.year * 100 + c.month);
        const std::optional<MonthWindow> window = MonthWindowFor(MonthNodeData(c.year, c.month));
        ASSERT_TRUE(window);
        EXPECT_EQ(std::vector<int>({window->start.wYear, window->start.wMonth, window->start.wDay,
                                    window->start.wHour, window->start.wMinute, window->start.wSecond}),
                  std::vector<int>({c.year, c.month, 1, 0, 0, 0}));
        EXPECT_EQ(std::vector<int>({window->end.wYear, window->end.wMonth, window->end.wDay, window->end.wHour,
                                    window->end.wMinute, window->end.wSecond}),
                  std::vector<int>({c.year, c.month, c.lastDay, 23, 59, 59}));
    }
    EXPECT_FALSE(MonthWindowFor(0)); // a year node
}

namespace {

// The names go into column 1 as GBK, because the sort compares the bytes of that encoding; UTF-8
// text could come out in another order.
std::vector<ResultRow> RowsNamed(const std::vector<std::string>& utf8Names)
{
    std::vector<ResultRow> rows;
    for (size_t i = 0; i < utf8Names.size(); ++i) {
        ResultRow row;
        row[1] = GbkFromUtf8(utf8Names[i]);
        row[10] = std::to_string(i);
        rows.push_back(row);
    }
    return rows;
}

std::vector<std::string> Names(const std::vector<ResultRow>& rows)
{
    std::vector<std::string> names;
    for (const ResultRow& row : rows)
        names.push_back(Utf8FromGbk(row[1]));
    return names;
}

} // namespace

TEST(ResultSort, ComparesGbkTextWithoutAsciiCase)
{
    std::vector<ResultRow> rows = RowsNamed({"bob", "张三", "Carol", "alice", "李四", "BOB"});
    SortResultRows(rows, 1, true);
    // 李 (C0EE) before 张 (D5C5) in GBK; both after every ASCII name; "bob" and "BOB" tie
    // and keep their order.
    EXPECT_EQ(Names(rows), (std::vector<std::string>{"alice", "bob", "BOB", "Carol", "李四", "张三"}));
    // Descending is not the ascending list turned round: "bob" still comes before "BOB", because
    // equal names keep the order they had before the sort.
    SortResultRows(rows, 1, false);
    EXPECT_EQ(Names(rows), (std::vector<std::string>{"张三", "李四", "Carol", "bob", "BOB", "alice"}));
}

// Click answers the direction to sort in, true for ascending, and turns round the flag of the
// clicked column alone. Clicks on other columns in between do not disturb it.
TEST(ResultSort, EachColumnKeepsItsOwnDirection)
{
    ResultSortState sort;
    sort.Reset();
    EXPECT_TRUE(sort.Click(0));  // the query's own sort of page 1
    EXPECT_TRUE(sort.Click(1));  // 姓名 ascending
    EXPECT_FALSE(sort.Click(1)); // and descending
    EXPECT_FALSE(sort.Click(0)); // 验卡时间 remembers it was ascending
    EXPECT_TRUE(sort.Click(0));
    EXPECT_EQ(sort.Column(), 0);
    // Column 0 was last sorted ascending, so the next click would answer false. Clearing its flag
    // makes that click start at ascending again.
    sort.ClearFlag(0);
    EXPECT_TRUE(sort.Click(0));
    sort.Reset();
    EXPECT_TRUE(sort.Click(1));
}

// The parts keep 2-pixel gaps. The totals line starts at 600 - 2 - 24 = 574, and tree and list end
// 2 above it, so from 120 they are 452 high. The list starts at 2 + 110 + 2 = 114 and is 800 - 2 -
// 114 = 684 wide.
TEST(ViewerLayout, TreeAndListReachTheTotalsLineAtTheBottom)
{
    const ViewerLayout layout = ViewerLayoutFor(QSize(800, 600), QRect(3, 120, 110, 360), QRect(115, 120, 667, 360), 24);
    EXPECT_EQ(layout.totals, QRect(2, 574, 796, 24));
    EXPECT_EQ(layout.tree, QRect(2, 120, 110, 452));
    EXPECT_EQ(layout.list, QRect(114, 120, 684, 452));
}

namespace {

ResultRow DetailRow(const std::string& idNumber, const std::string& section)
{
    ResultRow row;
    row[1] = GbkFromUtf8("张三");
    row[2] = GbkFromUtf8("男");
    row[3] = idNumber;
    // The address takes 40 bytes of "x" and 22 characters of 2 bytes, 84 in all. With room for 71,
    // 31 bytes remain after the "x" run, which hold 15 whole characters; half of a sixteenth would
    // be unreadable.
    row[8] = GbkFromUtf8(std::string(40, 'x') + "一二三四五六七八九十十一十二十三十四十五十六");
    row[9] = GbkFromUtf8("上海市");
    row[10] = section;
    return row;
}

} // namespace

TEST(DetailRecord, FieldsCutToTheirBuffersAndPhotoOfTheSection)
{
    const IdentityRecord record = DetailRecordFromRow(DetailRow("11010119900101123X", "00007"), "/data/bmp/");
    EXPECT_EQ(Utf8FromGbk(record.name), "张三");
    EXPECT_EQ(Utf8FromGbk(record.sex), "男");
    EXPECT_STREQ(record.idNumber, "11010119900101123X");
    EXPECT_EQ(Utf8FromGbk(record.latestAddress), "上海市");
    // 71 bytes fit; the address is cut before the character that would not.
    EXPECT_EQ(Utf8FromGbk(record.address), std::string(40, 'x') + "一二三四五六七八九十十一十二十");
    // The photo's name is built from the row as P, ID number, underscore, section and .bmp, placed
    // directly behind the save path, which therefore has to end with a slash.
    EXPECT_STREQ(record.photoPath, "/data/bmp/P11010119900101123X_00007.bmp");
}

TEST(DetailRecord, NoPhotoWhereTheRowCouldNameAnotherFile)
{
    struct Case {
        std::string idNumber, section, savePath;
    };
    for (const Case& c : {Case{"110101199001011234", "../x", "/data/bmp/"},
                          Case{"110101199001011234", "00001", "/" + std::string(240, 'd') + "/"}}) {
        SCOPED_TRACE(c.idNumber + " " + c.section);
        EXPECT_STREQ(DetailRecordFromRow(DetailRow(c.idNumber, c.section), c.savePath).photoPath, "");
    }
    // A number that cannot name a file names the slot's own photo, inside the save folder.
    EXPECT_STREQ(DetailRecordFromRow(DetailRow("../../../etc/passwd", "00001"), "/data/bmp/").photoPath,
                 "/data/bmp/P_00001.bmp");
}
