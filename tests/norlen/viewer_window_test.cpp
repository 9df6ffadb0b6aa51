// The record viewer window on real archives: the pager over three pages with its totals
// texts, the column sort directions, the month shortcut of the tree, the detail window
// from a double-click, the layout on resize and the export's outcomes.
#include "archive_fixture.h"
#include "common/files/blacklist_file.h"
#include "common/gate/card_detail_dialog.h"
#include "common/gate/dialog_units.h"
#include "common/gate/msgbox.h"
#include "norlen/norlen_dialog.h"
#include "norlen/page_arrows.h"
#include "norlen/month_tree.h"
#include "norlen/page_jump.h"
#include "temp_dir.h"
#include "template_size.h"
#include "norlen/viewer_template.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace {

// The window with the save dialog answered by the test.
class TestViewer : public CNorlenDlg {
public:
    // Empty until a test sets it, so the export runs as if its dialog had been cancelled.
    QString exportPath;

protected:
    // Answers at once, where a real dialog would wait for a person inside the click that starts
    // the export.
    QString ChooseExportPath() override { return exportPath; }
};

// The field between month and day and the last one stay 0. The casts are needed because brace
// initialization refuses to narrow an int to uint16_t.
SystemTime At(int year, int month, int day, int hour, int minute, int second)
{
    return SystemTime{uint16_t(year), uint16_t(month), 0, uint16_t(day), uint16_t(hour), uint16_t(minute),
                      uint16_t(second), 0};
}

// What a double-click opened: the detail window's record and mark.
struct DetailSeen {
    std::string idNumber;
    std::string photoPath;
    int blacklisted;
};

// Each test gets its own fixture object, and with it a new folder and an empty box list. The usual
// order is WriteArchive, Open, WholeDay, then the query, because the window has to find the
// archive when it starts. Tests then compare the list's columns and the totals text.
class ViewerWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Answering at once keeps a message box from blocking the test; the recorded calls let a
        // test check which boxes came, or that none did.
        SetMessageBoxHandler([this](const MessageBoxCall& call) {
            boxes.push_back(call);
            return MsgAnswer::Ok;
        });
        std::filesystem::create_directory(work.path() / "bmp");
    }
    // The handler holds a pointer to this fixture, so it is taken out before the fixture is
    // destroyed.
    void TearDown() override { SetMessageBoxHandler({}); }

    void WriteArchive(const ArchiveText& archive) { archive.WriteTo(work.file("bmp/persons.txt")); }

    // Opens the window once the archive is in place; it reads the settings of this folder.
    void Open()
    {
        // A second call in one test replaces the window: the new one is built first, then the
        // assignment destroys the old one.
        viewer = std::make_unique<TestViewer>();
        viewer->show();
    }

    // Gives nullptr when the control is not a T. Most callers use the result unchecked, so id and
    // type must belong together.
    template <typename T>
    T* Control(int id) const
    {
        return qobject_cast<T*>(FindControl(viewer.get(), id));
    }
    QTableWidget* List() const { return Control<QTableWidget>(kIdViewerList); }
    QString Totals() const { return Control<QLabel>(kIdViewerTotals)->text(); }

    // Reads the cells from top to bottom as the list shows them, so comparing the result checks
    // the order and the number of rows together. Each cell read must have an item.
    QStringList Column(int c) const
    {
        QStringList texts;
        for (int r = 0; r < List()->rowCount(); ++r)
            texts << List()->item(r, c)->text();
        return texts;
    }

    void SetTimeWindow(const QDateTime& from, const QDateTime& to)
    {
        Control<QDateEdit>(kIdViewerStartDate)->setDate(from.date());
        Control<QTimeEdit>(kIdViewerStartTime)->setTime(from.time());
        Control<QDateEdit>(kIdViewerEndDate)->setDate(to.date());
        Control<QTimeEdit>(kIdViewerEndTime)->setTime(to.time());
    }
    // The end is the day's last full second, 23:59:59, not midnight of the next day.
    void WholeDay(int year, int month, int day)
    {
        SetTimeWindow(QDateTime(QDate(year, month, day), QTime(0, 0, 0)),
                      QDateTime(QDate(year, month, day), QTime(23, 59, 59)));
    }

    void Click(int id) { QTest::mouseClick(FindControl(viewer.get(), id), Qt::LeftButton); }
    // The click goes through the button's own mouse handling, so a disabled arrow ignores it as it
    // would for a user.
    void ClickArrow(bool right)
    {
        const auto* pager = Control<PageArrows>(kIdViewerPager);
        QToolButton* arrow = right ? pager->rightArrow() : pager->leftArrow();
        QTest::mouseClick(arrow, Qt::LeftButton);
    }
    // The header is a scroll area, so the mouse event must go to its viewport. The point lies five
    // pixels into the section and halfway down, with horizontal scrolling already counted in the
    // section's position.
    void ClickHeading(int column)
    {
        QHeaderView* header = List()->horizontalHeader();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
    }

    // Double-clicks the list at a point; answers what detail window opened, if any.
    std::optional<DetailSeen> DoubleClickList(QPoint at)
    {
        std::optional<DetailSeen> seen;
        // Queued before the clicks, because a modal detail window runs its own event loop inside
        // the double-click and control returns here only once it is closed. The timer fires in
        // that loop, copies the record and closes the window.
        QTimer::singleShot(0, [&] {
            if (auto* detail = qobject_cast<CIDCardDlg*>(QApplication::activeModalWidget())) {
                seen = DetailSeen{detail->m_record.idNumber, detail->m_record.photoPath, detail->m_bBlacklisted};
                detail->reject();
            }
        });
        // A double-click as the mouse makes it: a click, then the second press.
        QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(List()->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(List()->viewport(), Qt::LeftButton, {}, at);
        // When no window opened, the timer is still waiting. It has to run here, while the locals
        // it refers to still exist; it then finds no detail window and leaves the answer empty.
        QCoreApplication::processEvents();
        return seen;
    }

    // Declared before the window, so it is destroyed after it: members go in reverse order, and
    // the folder object outlives the viewer.
    TempDir work{true};
    std::vector<MessageBoxCall> boxes;
    std::unique_ptr<TestViewer> viewer;
};

} // namespace

// Pages hold 40 records, so 90 cards make two full pages and a third with the last ten.
TEST_F(ViewerWindowTest, PagerTurnsThroughThreePages)
{
    ArchiveText archive(90);
    for (int n = 1; n <= 90; ++n)
        archive.Card(n, NumberedCard(n));
    WriteArchive(archive);
    Open();
    // Opening runs no query: the total is 0 and the pager is off although the archive holds 90
    // cards.
    EXPECT_EQ(Totals(), "总计：0");
    EXPECT_FALSE(Control<PageArrows>(kIdViewerPager)->isEnabled());

    WholeDay(2009, 3, 7);
    Click(kIdViewerQuery);
    EXPECT_TRUE(Control<PageArrows>(kIdViewerPager)->isEnabled());

    // Each step: arrow (0 none, 1 right, -1 left), the totals line, the sections listed.
    struct Step {
        int arrow;
        QString totals;
        int first, last;
    };
    const QString page1 = "总计：90条记录  当前记录：1 ～ 40  页数：1/3";
    const QString page2 = "总计：90条记录  当前记录：41 ～ 80  页数：2/3";
    const QString page3 = "总计：90条记录  当前记录：81 ～ 90  页数：3/3";
    // Right is pressed three times from page 1 and left three times from page 3. The third press
    // each way has no page to go to, and the same totals and rows must remain.
    for (const Step& step : {Step{0, page1, 1, 40}, Step{1, page2, 41, 80}, Step{1, page3, 81, 90},
                             Step{1, page3, 81, 90}, Step{-1, page2, 41, 80}, Step{-1, page1, 1, 40},
                             Step{-1, page1, 1, 40}}) {
        // The first step presses nothing and checks the page the query itself shows.
        if (step.arrow != 0)
            ClickArrow(step.arrow > 0);
        SCOPED_TRACE(step.totals.toStdString());
        EXPECT_EQ(Totals(), step.totals);
        // Every page is shown ascending by time stamp, a backward turn included.
        QStringList sections;
        // For page 2 this builds the names of slots 41 to 80; comparing the whole column also
        // proves that exactly 40 rows are listed.
        for (int n = step.first; n <= step.last; ++n)
            sections << QString::fromStdString(ArchiveText::Slot(n));
        EXPECT_EQ(Column(kSectionColumn), sections);
    }
    EXPECT_TRUE(boxes.empty());
}

// The keyboard on the pager turns pages and stays there: arrows, Page Down, End, Home;
// the first and last buttons, and a page number typed with Enter (which runs no query).
TEST_F(ViewerWindowTest, TheKeyboardAndThePageBoxReachEveryPage)
{
    // At 40 to a page, 210 cards fill five pages and put ten on a sixth, enough to tell one step
    // from a jump to either end.
    ArchiveText archive(210);
    for (int n = 1; n <= 210; ++n)
        archive.Card(n, NumberedCard(n));
    WriteArchive(archive);
    // Must be written before Open, which is when the window reads its settings. The 300 lies above
    // the 210 cards used here.
    std::ofstream(work.file("Vossa.ini"), std::ios::binary) << "[Save]\r\nMaxCount=300\r\n";
    Open();
    // Without an active window there is no focus widget, and the key presses below would have no
    // target.
    viewer->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(viewer.get()));
    WholeDay(2009, 3, 7);
    Click(kIdViewerQuery);
    auto* pager = Control<PageArrows>(kIdViewerPager);
    auto* jump = Control<PageJump>(kIdViewerPageJump);
    ASSERT_NE(jump, nullptr);
    EXPECT_EQ(jump->pageEdit()->text(), "1");
    ClickArrow(true); // a click gives the pager the keyboard
    EXPECT_TRUE(pager->hasFocus());

    // Takes what follows the page label in the totals line, such as "3/6".
    const auto page = [&] { return Totals().section("页数：", 1); };
    // The click above left page 2. Right gives 3, Page Down 4, End 6, Left 5 and Home 1; Page Up
    // on page 1 stays there.
    const struct {
        Qt::Key key;
        const char* shown;
    } keys[] = {{Qt::Key_Right, "3/6"}, {Qt::Key_PageDown, "4/6"}, {Qt::Key_End, "6/6"}, {Qt::Key_Left, "5/6"},
                {Qt::Key_Home, "1/6"},  {Qt::Key_PageUp, "1/6"}};
    for (const auto& step : keys) {
        // Sent to whatever holds the focus, not to the pager by name, so a page turn that moved
        // the focus away would show in the following steps too.
        QTest::keyClick(QApplication::focusWidget(), step.key);
        EXPECT_EQ(page(), QString(step.shown)) << step.shown;
        EXPECT_TRUE(pager->hasFocus()) << step.shown;
        EXPECT_EQ(jump->pageEdit()->text(), QString(step.shown).section('/', 0, 0));
    }
    QTest::mouseClick(jump->lastButton(), Qt::LeftButton);
    EXPECT_EQ(page(), QString("6/6"));
    // Five full pages come first, so the last page starts at 5 x 40 + 1 = 201.
    EXPECT_EQ(Column(kSectionColumn).front(), QString::fromStdString(ArchiveText::Slot(201)));
    QTest::mouseClick(jump->firstButton(), Qt::LeftButton);
    EXPECT_EQ(page(), QString("1/6"));

    // Counts the message boxes so far; the same count after Enter shows that typing a page number
    // raised none.
    const int queries = int(boxes.size());
    QTest::mouseClick(jump->pageEdit(), Qt::LeftButton);
    // With the old number selected, the typed digit replaces it; otherwise "4" would be added to
    // the "1" already there.
    jump->pageEdit()->selectAll();
    QTest::keyClicks(jump->pageEdit(), "4");
    QTest::keyClick(jump->pageEdit(), Qt::Key_Return);
    EXPECT_EQ(page(), QString("4/6"));
    // Page 4 starts after three full pages, at 3 x 40 + 1 = 121.
    EXPECT_EQ(Column(kSectionColumn).front(), QString::fromStdString(ArchiveText::Slot(121)));
    EXPECT_TRUE(pager->hasFocus());
    EXPECT_EQ(int(boxes.size()), queries);
    // A number past the last page goes nowhere, and the box shows the page again.
    QTest::mouseClick(jump->pageEdit(), Qt::LeftButton);
    jump->pageEdit()->selectAll();
    QTest::keyClicks(jump->pageEdit(), "9");
    QTest::keyClick(jump->pageEdit(), Qt::Key_Return);
    EXPECT_EQ(page(), QString("4/6"));
    EXPECT_EQ(jump->pageEdit()->text(), QString("4"));
}

// The names mix upper and lower case and a Chinese name, so an order by plain character codes,
// with "bob" after "Carol", would fail.
TEST_F(ViewerWindowTest, ColumnsSortWithTheirOwnDirections)
{
    ArchiveText archive(4);
    const char* names[] = {"bob", "Alice", "Carol", "张三"};
    for (int n = 1; n <= 4; ++n) {
        FixtureCard card;
        card.name = names[n - 1];
        // One second apart in slot order, which fixes the order before any heading is clicked.
        card.time = At(2009, 3, 7, 8, 0, n);
        archive.Card(n, card);
    }
    WriteArchive(archive);
    Open();
    WholeDay(2009, 3, 7);
    QTest::keyClick(Control<QLineEdit>(kIdViewerName), Qt::Key_Return); // Enter runs the query
    EXPECT_EQ(Totals(), "总计：4条记录  当前记录：1 ～ 4  页数：1/1");
    // Four records fit on one page, so the pager stays off even after a query that found
    // something.
    EXPECT_FALSE(Control<PageArrows>(kIdViewerPager)->isEnabled());
    ClickArrow(true); // disabled: nothing happens
    EXPECT_EQ(Column(1), (QStringList{"bob", "Alice", "Carol", "张三"}));

    // Inside this test the name hides the fixture's Click method.
    struct Click {
        int column;
        QStringList names;
    };
    // The name column sorts ascending first, ignoring case, and descending on the second click.
    // Column 0 starts the other way, with the last slot, 张三, on top, and returns to slot order on
    // its second click.
    for (const Click& click : {Click{1, {"Alice", "bob", "Carol", "张三"}}, Click{1, {"张三", "Carol", "bob", "Alice"}},
                               Click{0, {"张三", "Carol", "Alice", "bob"}}, Click{0, {"bob", "Alice", "Carol", "张三"}}}) {
        ClickHeading(click.column);
        EXPECT_EQ(Column(1), click.names);
    }
}

// The tree opens at the years that hold reads, the newest current and in view: after the
// ring has wrapped the oldest read is in the slot after the counter. Without reads it
// opens at this year.
TEST_F(ViewerWindowTest, TreeOpensAtTheYearsThatHoldReads)
{
    const auto at = [](SystemTime time) {
        FixtureCard c;
        c.time = time;
        return c;
    };
    struct Case {
        // No value means the window opens without an archive file.
        std::optional<ArchiveText> archive;
        // In ascending order, so the last entry is the newest year, which must be the current
        // node.
        std::vector<int> open;
    };
    const int thisYear = QDate::currentDate().year();
    // The number given to ArchiveText is the counter, the slot written last. In the second case it
    // is 1, so slot 1 holds the newest read, 2024, and slot 2 the oldest, 2019. Years between the
    // two are open even without reads of their own, such as 2010 in the first case.
    Case cases[] = {
        {ArchiveText(2).Card(1, at(At(2009, 3, 1, 0, 0, 0))).Card(2, at(At(2011, 5, 1, 0, 0, 0))), {2009, 2010, 2011}},
        {ArchiveText(1).Card(1, at(At(2024, 3, 1, 0, 0, 0))).Card(2, at(At(2019, 5, 1, 0, 0, 0))),
         {2019, 2020, 2021, 2022, 2023, 2024}},
        {std::nullopt, {thisYear}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.open.front());
        // Clears the previous case's archive, which the case without one would otherwise find. In
        // the first round there is nothing to remove, and that is no error.
        std::filesystem::remove(work.file("bmp/persons.txt"));
        if (c.archive)
            WriteArchive(*c.archive);
        Open();
        QTreeWidget* tree = Control<QTreeWidget>(kIdViewerTree);
        std::vector<int> open;
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            if (tree->topLevelItem(i)->isExpanded())
                open.push_back(kTreeFirstYear + i);
        EXPECT_EQ(open, c.open);
        ASSERT_NE(tree->currentItem(), nullptr);
        EXPECT_EQ(tree->currentItem()->text(0), QStringLiteral("%1年").arg(c.open.back()));
        EXPECT_FALSE(tree->visualItemRect(tree->currentItem()).isEmpty());
        EXPECT_TRUE(boxes.empty()); // a year node runs no query
    }
}

// The reads lie on both sides of the end of February, in a leap year and in a common year, so a
// month one second too long or a day too short gives a wrong list.
TEST_F(ViewerWindowTest, MonthNodeQueriesTheWholeMonth)
{
    FixtureCard woman;
    woman.male = false;
    // Takes the card by value, so setting the time leaves the caller's card as it was.
    const auto card = [](FixtureCard c, SystemTime time) {
        c.time = time;
        return c;
    };
    WriteArchive(ArchiveText(4)
                     .Card(1, card({}, At(2008, 2, 29, 23, 59, 59)))
                     .Card(2, card({}, At(2008, 3, 1, 0, 0, 0)))
                     .Card(3, card(woman, At(2009, 2, 28, 23, 59, 59)))
                     .Card(4, card({}, At(2009, 3, 1, 0, 0, 0))));
    Open();
    QTreeWidget* tree = Control<QTreeWidget>(kIdViewerTree);
    // Thirty year nodes starting at 2006, so index 29 is 2035.
    ASSERT_EQ(tree->topLevelItemCount(), 30);
    EXPECT_EQ(tree->topLevelItem(29)->text(0), "2035年");

    struct Case {
        int year;
        QDate lastDay;
        QString section;
    };
    for (const Case& c : {Case{2008, QDate(2008, 2, 29), "00001"}, Case{2009, QDate(2009, 2, 28), "00003"}}) {
        SCOPED_TRACE(c.year);
        // Criteria that would find nothing; the shortcut clears them.
        Control<QLineEdit>(kIdViewerName)->setText("王五");
        Control<QLineEdit>(kIdViewerIdNumber)->setText("110101199001019999");
        // In the 2009 case the matching read is a woman's, so this mark alone would hide it if the
        // shortcut left it set.
        Control<QCheckBox>(kIdViewerMale)->setChecked(true);
        Control<QCheckBox>(kIdViewerFemale)->setChecked(false);

        QTreeWidgetItem* yearNode = tree->topLevelItem(c.year - 2006);
        ASSERT_EQ(yearNode->text(0), QString("%1年").arg(c.year));
        // In the second round this is the first round's result, not the empty total.
        const QString before = Totals();
        tree->setCurrentItem(yearNode);
        EXPECT_EQ(Totals(), before); // a year node does nothing

        // Months count from 0, so child 1 is February. Making it current is enough to run the
        // query; no button is pressed.
        tree->setCurrentItem(yearNode->child(1));
        EXPECT_EQ(Control<QDateEdit>(kIdViewerStartDate)->date(), QDate(c.year, 2, 1));
        EXPECT_EQ(Control<QTimeEdit>(kIdViewerStartTime)->time(), QTime(0, 0, 0));
        EXPECT_EQ(Control<QDateEdit>(kIdViewerEndDate)->date(), c.lastDay);
        EXPECT_EQ(Control<QTimeEdit>(kIdViewerEndTime)->time(), QTime(23, 59, 59));
        EXPECT_TRUE(Control<QLineEdit>(kIdViewerName)->text().isEmpty());
        EXPECT_TRUE(Control<QLineEdit>(kIdViewerIdNumber)->text().isEmpty());
        // With neither box checked the sex is not restricted: the 2008 round finds a man and the
        // 2009 round a woman.
        EXPECT_FALSE(Control<QCheckBox>(kIdViewerMale)->isChecked());
        EXPECT_FALSE(Control<QCheckBox>(kIdViewerFemale)->isChecked());
        EXPECT_EQ(Column(kSectionColumn), QStringList{c.section});
        EXPECT_EQ(Totals(), "总计：1条记录  当前记录：1 ～ 1  页数：1/1");
    }
    EXPECT_TRUE(boxes.empty());
}

// Two records are listed, and only the second holder is on the blacklist, so the mark must follow
// the row that was clicked.
TEST_F(ViewerWindowTest, DoubleClickOpensTheCardWithTheMarkForListedHolders)
{
    FixtureCard listed;
    listed.idNumber = "11010119800101002X";
    listed.time = At(2009, 3, 7, 9, 0, 0);
    WriteArchive(ArchiveText(2).Card(1, FixtureCard{}).Card(2, listed));
    ASSERT_EQ(AddBlacklistEntry(listed.idNumber.c_str(), "test").status, BlacklistAddStatus::Added);
    Open();
    WholeDay(2009, 3, 7);
    Click(kIdViewerQuery);
    ASSERT_EQ(List()->rowCount(), 2);

    // Row 1 is the last one, so a point 20 pixels below it lies in the empty part of the list,
    // where a double-click must open nothing.
    const QRect lastRow = List()->visualRect(List()->model()->index(1, 1));
    EXPECT_FALSE(DoubleClickList(QPoint(lastRow.center().x(), lastRow.bottom() + 20)));

    struct Case {
        int row;
        std::string idNumber, section;
        int blacklisted;
    };
    for (const Case& c : {Case{0, "110101199001011234", "00001", 0}, Case{1, listed.idNumber, "00002", 1}}) {
        SCOPED_TRACE(c.row);
        const std::optional<DetailSeen> seen =
            DoubleClickList(List()->visualRect(List()->model()->index(c.row, 1)).center());
        ASSERT_TRUE(seen);
        EXPECT_EQ(seen->idNumber, c.idNumber);
        // The photo name joins ID number and section, for example
        // bmp/P110101199001011234_00001.bmp for the first row.
        EXPECT_EQ(seen->photoPath, work.dir() + "bmp/P" + c.idNumber + "_" + c.section + ".bmp");
        EXPECT_EQ(seen->blacklisted, c.blacklisted);
    }
}

// 524 x 341 dialog units at the Song face's 6 x 12 base units (9 points).
TEST_F(ViewerWindowTest, OpensAtItsTemplateSize)
{
    Open();
    // A horizontal unit is a quarter of the base width and a vertical one an eighth of the base
    // height: 524 x 6 / 4 = 786, and 341 x 12 / 8 = 511.5, rounded up to 512.
    ExpectTemplateSize(*viewer, QSize(786, 512));
}

// The 120-pixel ID column and the 96-pixel birthday column show exactly what a column wide
// enough for anything shows; a column too narrow does not.
TEST_F(ViewerWindowTest, IdNumberAndBirthdayAreShownWhole)
{
    ArchiveText archive(1);
    archive.Card(1, FixtureCard{});
    WriteArchive(archive);
    Open();
    WholeDay(2009, 3, 7);
    Click(kIdViewerQuery);
    QTableWidget* list = List();
    ASSERT_EQ(list->rowCount(), 1);
    // Only shows that the item holds the full text; whether it is also drawn in full is checked by
    // the pictures below.
    EXPECT_EQ(list->item(0, 3)->text(), "110101199001011234");
    EXPECT_TRUE(list->item(0, 5)->text().endsWith(QStringLiteral("日"))) << list->item(0, 5)->text().toStdString();
    // A selection or focus frame follows the cell's width and would make the pictures differ for a
    // reason other than the text.
    list->clearSelection();
    list->setCurrentIndex(QModelIndex());
    // Grabs a fixed width from the cell's left edge, whatever the column's width is at that
    // moment, so the three pictures have the same size and can be compared.
    const auto cellPicture = [&](int column, int width) {
        const QRect cell = list->visualRect(list->model()->index(0, column));
        return list->viewport()->grab(QRect(cell.topLeft(), QSize(width, cell.height()))).toImage();
    };
    for (const int column : {3, 5}) {
        SCOPED_TRACE(column);
        const int width = kResultColumnTable[column].width;
        // Two pixels less than the column leave out its right edge with the grid line, which moves
        // away when the column is widened.
        const QImage shown = cellPicture(column, width - 2);
        list->setColumnWidth(column, 400);
        const QImage whole = cellPicture(column, width - 2);
        // Two thirds, so 80 of 120 pixels or 64 of 96. This picture must differ, which proves that
        // the comparison notices cut text.
        list->setColumnWidth(column, width * 2 / 3);
        const QImage cut = cellPicture(column, width - 2);
        // Put back before the next round, since the width of column 3 also decides where column 5
        // starts.
        list->setColumnWidth(column, width);
        EXPECT_EQ(shown, whole);
        EXPECT_NE(cut, whole);
    }
}

TEST_F(ViewerWindowTest, ResizingKeepsTheTotalsLineAtTheBottom)
{
    Open();
    viewer->resize(1400, 1000);
    QCoreApplication::processEvents();
    const QRect totals = Control<QLabel>(kIdViewerTotals)->geometry();
    const QRect list = List()->geometry();
    // QRect's bottom is the last row inside, so 997 of the rows 0 to 999 leaves a margin of two
    // pixels. The width, 4 less than the window's, leaves two on each side, and the list ends two
    // free rows above the totals.
    EXPECT_EQ(totals.bottom(), 1000 - 3);
    EXPECT_EQ(totals.width(), 1400 - 4);
    EXPECT_EQ(list.right(), 1400 - 3);
    EXPECT_EQ(list.bottom(), totals.top() - 3);
}

TEST_F(ViewerWindowTest, ExportWritesTheChosenFileOrSaysWhyNot)
{
    WriteArchive(ArchiveText(1).Card(1, FixtureCard{}));
    Open();
    WholeDay(2009, 3, 7);
    Click(kIdViewerQuery);

    struct Case {
        QString path; // empty: the save dialog cancelled
        bool written;
        bool message;
    };
    const QString good = QString::fromStdString(work.file("results.xlsx"));
    // The folder "missing" is not created, so the file cannot be written there.
    const QString unwritable = QString::fromStdString(work.file("missing/results.xlsx"));
    // A name GBK cannot hold is written as chosen, not as "na?ve.xlsx".
    const QString nonGbk = QString::fromStdString(work.file("naïve.xlsx"));
    for (const Case& c : {Case{"", false, false}, Case{good, true, false}, Case{unwritable, false, true},
                          Case{nonGbk, true, false}}) {
        SCOPED_TRACE(c.path.toStdString());
        // Boxes from the case before must not count towards this one.
        boxes.clear();
        viewer->exportPath = c.path;
        Click(kIdViewerExport);
        if (!c.path.isEmpty()) {
            EXPECT_EQ(std::filesystem::exists(c.path.toStdString()), c.written);
        }
        // Stops the test on a wrong count, so that boxes[0] below is there to read.
        ASSERT_EQ(boxes.size(), c.message ? 1u : 0u);
        if (c.message) {
            EXPECT_TRUE(boxes[0].text.contains(unwritable)) << boxes[0].text.toStdString();
            EXPECT_EQ(boxes[0].icon, MsgIcon::Error);
        }
    }
}
