// The export: the sheet's pure rules, and workbooks written from real archives opened by
// an independent reader (python3 with openpyxl) to see title, headings, rows, formats
// and widths as a spreadsheet program would.
#include "norlen/export_results.h"

#include "platform/files.h"

#include "query_fixture.h"
#include "norlen/sheet_layout.h"
#include "workbook_reader.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// ParseTimeStampText yields a value only for text that names a real moment. 2008-02-29 exists
// because 2008 is a leap year, while the same day in 2009 must be refused.
TEST(SheetLayout, TimeStampTextBecomesADateTimeOnlyWhenValid)
{
    const auto parsed = ParseTimeStampText("2008-02-29 23:59:58");
    ASSERT_TRUE(parsed);
    // Comparing the six fields as one tuple also catches swapped fields, since month 2, day 29,
    // hour 23, minute 59 and second 58 all differ.
    EXPECT_EQ(std::tie(parsed->year, parsed->month, parsed->day, parsed->hour, parsed->minute, parsed->second),
              std::make_tuple(2008, 2, 29, 23, 59, 58));
    // Each text breaks a different rule: a day missing from that year, an all-zero stamp, a date
    // just before 1900, month 13, hour 24, seconds left out, and slashes in place of dashes.
    for (const char* text : {"2009-02-29 00:00:00", "0000-00-00 00:00:00", "1899-12-31 00:00:00",
                             "2009-13-01 00:00:00", "2009-03-07 24:00:00", "2009-03-07 08:05", "2009/03/07 08:05:09"})
        EXPECT_FALSE(ParseTimeStampText(text)) << text;
}

// Column widths follow the text's byte length plus 2, and a later, shorter row must not take width
// back. Two rows go through the same sheet, because the rule lies in what the second leaves
// unchanged.
TEST(SheetLayout, GrowingColumnsOnlyWiden)
{
    CControlExcelDoc sheet;
    sheet.StartSheet();
    IdentityRecord record{};
    std::snprintf(record.name, sizeof record.name, "%s", "ABCDEFGHI");       // 9 bytes: B to 11
    // Seventy bytes of address ask for a width of 72 in column I.
    std::snprintf(record.address, sizeof record.address, "%s", std::string(70, 'a').c_str());
    // The birth date gets up to 30 digits, as many as its buffer holds, yet F is expected to stay
    // at 15.
    std::snprintf(record.birthDate, sizeof record.birthDate, "%s", std::string(30, '1').c_str());
    sheet.WriteRow(3, "2009-03-07 08:05:09", record);
    // Clearing the record keeps the long address out of the second row. "AB" would need a width of
    // 4, so B staying at 11 shows that the first row's width is kept.
    record = IdentityRecord{};
    std::snprintf(record.name, sizeof record.name, "%s", "AB");
    sheet.WriteRow(4, "2009-03-07 08:05:09", record);

    const std::vector<int> expected = {20, 11, 4, 20, 6, 15, 10, 21, 72, 10};
    for (int column = 0; column < kSheetColumns; ++column)
        EXPECT_EQ(sheet.ColumnWidth(column), expected[column]) << column;
}

// The base fixture supplies the folder, query and criteria. A test first writes the archive, then
// runs the query if it needs records, and last exports to Target(), so the archive must be on disk
// before RunQuery.
class SheetExportTest : public ArchiveQueryTest {
protected:
    // Numbered cards; card 2 has a long name, address and a latest address, card 3 an X.
    void WriteArchive(int count)
    {
        ArchiveText archive(count);
        for (int n = 1; n <= count; ++n) {
            FixtureCard card = NumberedCard(n);
            // The name's 6 characters take 12 bytes in GBK, which widens B to 14. The latest
            // address takes 6 bytes and needs 8, so J keeps its width of 10.
            if (n == 2) {
                card.name = "欧阳娜娜娜娜";
                card.address = "新疆维吾尔自治区乌鲁木齐市天山区解放北路一百二十三号院四栋五单元六楼室"; // 35 characters, 70 bytes
                card.latestAddress = "上海市";
            }
            // An ID ending in X cannot be held as a number, so this card shows whether the column
            // is kept as text.
            if (n == 3)
                card.idNumber = "11010119900000003X";
            archive.Card(n, card);
        }
        archive.WriteTo(m_dir.file("persons.txt"));
    }

    std::string Target() const { return m_dir.file("结果.xlsx"); }
};

TEST_F(SheetExportTest, WorkbookHoldsEveryPageInArchiveOrderWithFormats)
{
    // At 40 records a page, 85 cards fill two pages and put 5 on a third.
    WriteArchive(85);
    ASSERT_EQ(m_query.RunQuery(m_criteria), QueryOutcome::Results);
    ASSERT_EQ(m_query.PageCount(), 3);
    // The list is moved off its first page before the export. An export that took just the page on
    // show would then give 40 records instead of 85.
    ASSERT_TRUE(m_query.ShowNextPage());
    const SheetSaveResult saved = ExportResults(m_query, Target());
    ASSERT_TRUE(saved.ok) << Utf8FromGbk(saved.message);

    // Details such as format and border are looked up below for these cells. Record n stands in
    // sheet row n + 2, so row 4 is card 2 with the long texts and row 5 is card 3 with the X.
    const QJsonObject book = ReadWorkbook(Target(), {"A1", "B2", "A3", "B4", "D5", "I4"});
    EXPECT_EQ(book["merged"].toArray(), QJsonArray{"A1:M1"});
    // The title and heading rows plus 85 records make 87.
    EXPECT_EQ(book["max_row"].toInt(), 87);
    const QJsonObject cells = book["cells"].toObject();
    EXPECT_EQ(cells["A1"]["value"].toString(), "个人身份证信息表");
    EXPECT_EQ(cells["A1"]["h"].toString(), "center");

    // These rows begin at the headings, without the title, so index 0 is sheet row 2 and index n
    // is record n.
    const QJsonArray rows = book["rows"].toArray();
    // The archive's ten columns as they always were, then the card's kind, English name
    // and nationality.
    EXPECT_EQ(rows[0].toArray(), (QJsonArray{"验卡时间", "姓名", "性别", "身份证号码", "民族", "出生日期", "签发机构",
                                            "有效日期", "地址", "更新地址", "证件类型", "英文姓名", "国籍"}));
    EXPECT_EQ(rows[1].toArray()[10].toString(), "居民身份证");
    const QJsonObject heading = cells["B2"].toObject();
    EXPECT_EQ(heading["h"].toString(), "center");
    EXPECT_EQ(heading["v"].toString(), "center");
    EXPECT_EQ(heading["border"].toArray(), (QJsonArray{"thin", "thin", "thin", "thin"}));

    // Rows 3 to 87: the 85 records in section order, whatever page the list shows.
    for (int n = 1; n <= 85; ++n) {
        char id[32];
        // Both patterns give 18 characters. Card 3 has 7 padded digits and the X, as in
        // 11010119900000003X; card 12 has 8 digits, as in 110101199000000012.
        std::snprintf(id, sizeof id, n == 3 ? "1101011990%07dX" : "1101011990%08d", n);
        EXPECT_EQ(rows[n].toArray()[3].toString().toStdString(), id) << n;
    }
    EXPECT_EQ(rows[1].toArray()[0].toString(), "2009-03-07 08:00:01");
    EXPECT_EQ(rows[2].toArray()[9].toString(), "上海市");

    // The time has to be a true date cell, so that a spreadsheet program can sort and calculate
    // with it. Text that merely looks the same would fail the date check.
    const QJsonObject time = cells["A3"].toObject();
    EXPECT_TRUE(time["date"].toBool());
    EXPECT_EQ(time["format"].toString(), "yyyy-mm-dd hh:mm:ss");
    EXPECT_EQ(time["h"].toString(), "general");
    EXPECT_EQ(time["v"].toString(), "center");
    EXPECT_EQ(time["border"].toArray(), (QJsonArray{"thin", "thin", "thin", "thin"}));
    // Spreadsheet numbers keep 15 significant digits, so an 18-digit ID would lose its end. The
    // string type and the text format "@" together preserve it, also when the cell is edited
    // later.
    const QJsonObject id = cells["D5"].toObject();
    EXPECT_EQ(id["type"].toString(), "s");
    EXPECT_EQ(id["format"].toString(), "@");
    EXPECT_EQ(id["value"].toString(), "11010119900000003X");
    EXPECT_EQ(id["h"].toString(), "center");
    EXPECT_EQ(cells["B4"]["value"].toString(), "欧阳娜娜娜娜");
    EXPECT_EQ(cells["I4"]["h"].toString(), "general");

    // B grows to the 12-byte name + 2, G to the 20-byte issuer + 2, I to the 70-byte address + 2.
    EXPECT_EQ(Widths(book), (std::vector<int>{20, 14, 4, 20, 6, 15, 22, 21, 72, 10, 12, 20, 6}));
}

TEST_F(SheetExportTest, ExportBeforeAnyQueryHoldsTitleAndHeadingsOnly)
{
    // The archive holds three cards but no query is run, so the two rows found below show that the
    // export takes its records from the query and not straight from the archive.
    WriteArchive(3);
    ASSERT_TRUE(ExportResults(m_query, Target()).ok);
    const QJsonObject book = ReadWorkbook(Target());
    EXPECT_EQ(book["max_row"].toInt(), 2);
    EXPECT_EQ(book["merged"].toArray(), QJsonArray{"A1:M1"});
    EXPECT_EQ(Widths(book), (std::vector<int>{20, 10, 4, 20, 6, 15, 10, 21, 20, 10, 12, 20, 6}));
}

TEST_F(SheetExportTest, ChosenFileIsReplacedWhole)
{
    WriteArchive(3);
    m_query.RunQuery(m_criteria);
    // The stream is a temporary that closes at the end of this statement, so the old content is on
    // disk before the export begins.
    std::ofstream(Target()) << "an older file";
    ASSERT_TRUE(ExportResults(m_query, Target()).ok);
    // Two heading lines and three records make 5 rows, and the reader could not open the file at
    // all if the old text were still in place.
    EXPECT_EQ(ReadWorkbook(Target())["max_row"].toInt(), 5);
    // No working file may stay beside the result, so the archive and the workbook are the two
    // names allowed.
    for (const auto& entry : fs::directory_iterator(m_dir.path()))
        EXPECT_TRUE(entry.path().filename() == "persons.txt" || entry.path().filename() == "结果.xlsx")
            << entry.path();
}

// The sheet's row of a shown row: the archive's ten columns, then kind, English name and
// nationality; the workbook's texts as a reader gives them back (UTF-8).
QJsonArray SheetRowOf(const ResultRow& row)
{
    QJsonArray texts;
    for (const int column : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, kKindNameColumn, kEnglishNameColumn, kNationalityColumn}) {
        const std::string text = Utf8FromGbk(row[column]);
        texts.append(text.empty() ? QJsonValue() : QJsonValue(QString::fromStdString(text)));
    }
    return texts;
}

// The export reads the archive a batch of rows at a time: over several batches the sheet
// holds, row for row, what the pages showed.
TEST_F(SheetExportTest, ExportOfMoreRowsThanABatchIsWhatThePagesShowed)
{
    WriteArchive(1300);
    SetMaxCount(1300);
    ASSERT_EQ(m_query.RunQuery(m_criteria), QueryOutcome::Results);
    std::vector<ResultRow> shown = m_view.rows;
    while (m_query.ShowNextPage())
        shown.insert(shown.end(), m_view.rows.begin(), m_view.rows.end());
    ASSERT_EQ(shown.size(), 1300u);

    std::vector<long long> told;
    const SheetSaveResult saved = ExportResults(m_query, Target(), [&](long long rows) {
        told.push_back(rows);
        return true;
    });
    ASSERT_TRUE(saved.ok) << Utf8FromGbk(saved.message);
    const QJsonArray rows = ReadWorkbook(Target())["rows"].toArray();
    ASSERT_EQ(rows.size(), 1301);
    for (size_t i = 0; i < shown.size(); ++i)
        ASSERT_EQ(rows[static_cast<qsizetype>(i) + 1].toArray(), SheetRowOf(shown[i])) << i;
    EXPECT_EQ(told.front(), kExportProgressRows);
    EXPECT_EQ(told.back(), 1300);
}

// 取消 on the way, or while the finished workbook is being put in place: no file under the
// chosen name (an older one there stays as it was), and nothing left in the temporary folder.
TEST_F(SheetExportTest, CancelledExportLeavesNoFileUnderTheChosenName)
{
    const fs::path scratch = m_dir.path() / "tmp";
    fs::create_directory(scratch);
    setenv("TMPDIR", scratch.c_str(), 1);
    WriteArchive(700);
    SetMaxCount(700);
    ASSERT_EQ(m_query.RunQuery(m_criteria), QueryOutcome::Results);
    for (const long long stopAt : {kExportProgressRows, 700LL}) {
        SCOPED_TRACE(stopAt);
        for (const bool older : {false, true}) {
            if (older)
                std::ofstream(Target()) << "an older file";
            const SheetSaveResult saved =
                ExportResults(m_query, Target(), [&](long long rows) { return rows < stopAt; });
            EXPECT_TRUE(saved.cancelled);
            EXPECT_FALSE(saved.ok);
            const FileContents left = ReadWholeFileNative(Target());
            EXPECT_EQ(left.state == FileContents::State::Read ? std::optional<std::string>(left.bytes) : std::nullopt,
                      older ? std::optional<std::string>("an older file") : std::nullopt);
            EXPECT_TRUE(fs::is_empty(scratch));
        }
        fs::remove(Target());
    }
    unsetenv("TMPDIR");
}

TEST_F(SheetExportTest, WriteFailureIsReportedAndLeavesNothingBehind)
{
    WriteArchive(3);
    m_query.RunQuery(m_criteria);
    // A folder under the target's own name blocks the export in a different way from a missing
    // parent folder, and each case has its own reason text.
    fs::create_directory(m_dir.path() / "folder.xlsx");
    // The reason in the operator's words, not the system's English.
    const std::pair<std::string, const char*> cases[] = {{m_dir.file("missing/results.xlsx"), "(文件夹不存在)"},
                                                         {m_dir.file("folder.xlsx"), "(同名文件夹已存在)"}};
    for (const auto& [path, reason] : cases) {
        SCOPED_TRACE(path);
        const SheetSaveResult saved = ExportResults(m_query, path);
        EXPECT_FALSE(saved.ok);
        EXPECT_NE(saved.message.find(path), std::string::npos);
        // The message is GBK while this source is UTF-8, so the expected reason is converted
        // before the search and the message is converted back for the failure output.
        EXPECT_NE(saved.message.find(GbkFromUtf8(reason)), std::string::npos) << Utf8FromGbk(saved.message);
    }
    EXPECT_TRUE(fs::is_directory(m_dir.path() / "folder.xlsx"));
    EXPECT_TRUE(fs::is_empty(m_dir.path() / "folder.xlsx"));
    // The archive and folder.xlsx are the two entries left. A third would be a leftover working
    // file or a "missing" folder that the export had created.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir.path()), fs::directory_iterator()), 2);
}

} // namespace
