// The query engine on real archive files: criteria, counting, pages forwards and back,
// and the walks' edge cases (gaps, MaxCount, missing time stamps).
#include "query_fixture.h"
#include "settings_archive.h"

#include "common/files/archive.h"
#include "common/files/archive_blank.h"
#include "platform/files.h"

#include <algorithm>
#include <filesystem>
#include <set>

namespace {

// Takes plain ints so that the tests can write times without a cast for each field.
SystemTime At(int year, int month, int day, int hour, int minute, int second)
{
    // The weekday (third) and the milliseconds (last) stay 0; the day of the month comes fourth,
    // after the weekday.
    return SystemTime{uint16_t(year), uint16_t(month), 0, uint16_t(day), uint16_t(hour), uint16_t(minute),
                      uint16_t(second), 0};
}

// Tests change single fields of m_criteria between runs. A field keeps its value until it is set
// again, so a test that goes on to another filter has to clear the last one first.
class RecordQueryTest : public ArchiveQueryTest {
protected:
    // The sex boxes are not part of m_criteria: the query asks m_view for them, so they have to be
    // set before this call.
    QueryOutcome Run() { return m_query.RunQuery(m_criteria); }

    // Index 10 is the section number, the eleventh text of the full row checked in the first test
    // below, such as "00001".
    std::vector<std::string> ShownSections() const { return m_view.Column(10); }
    // The sections on show regardless of order (a backward walk lists them descending).
    std::set<std::string> ShownSet() const
    {
        // Kept in a local because ShownSections returns a new vector at each call, and begin and
        // end must come from the same one.
        const std::vector<std::string> shown = ShownSections();
        return {shown.begin(), shown.end()};
    }
};

using SectionList = std::vector<std::string>;

// Compares the whole row as one list, so a column that is added, dropped or moved fails here. The
// other tests look up columns by index (0 time, 2 sex, 3 number, 10 section) and rely on this
// order.
TEST_F(RecordQueryTest, RowHoldsTheReadsColumnsAndNoStation)
{
    // A default card supplies every expected value except the latest address and the section
    // number, so changing the fixture's defaults changes this list too.
    FixtureCard card;
    card.latestAddress = "上海市黄浦区人民大道200号";
    Write(ArchiveText(1).Card(1, card));

    ASSERT_EQ(Run(), QueryOutcome::Results);
    // An assertion that stops the test, since rows[0] below must exist.
    ASSERT_EQ(m_view.rows.size(), 1u);
    std::vector<std::string> texts;
    for (const std::string& text : m_view.rows[0])
        texts.push_back(Utf8FromGbk(text));
    // There are 23 texts. The single blank among the empty ones is a value of its own and differs
    // from an empty text.
    EXPECT_EQ(texts, (std::vector<std::string>{"2009-03-07 08:05:09", "张三", "男", "110101199001011234", "汉",
                                               "1990年01月01日", "北京市公安局东城分局", "2005.01.01-2025.01.01",
                                               "北京市东城区景山前街4号", "上海市黄浦区人民大道200号", "00001",
                                               "", "", // the station and clock columns are the shared store's
                                               "居民身份证", "", "", " ", "", "", "", "", "", ""}));
    EXPECT_EQ(m_view.totals, "总计：1条记录  当前记录：1 ～ 1  页数：1/1");
    EXPECT_FALSE(m_view.pagerEnabled);
    EXPECT_TRUE(m_view.messages.empty());
}

// Both boxes cleared means the same as both ticked: no filter on sex, rather than an empty list.
TEST_F(RecordQueryTest, SexBoxesChooseTheHolders)
{
    FixtureCard woman;
    woman.male = false;
    Write(ArchiveText(2).Card(1, FixtureCard{}).Card(2, woman));
    struct Case {
        bool male, female;
        SectionList expected;
    };
    // All four states of the two boxes, with section 1 a man and section 2 a woman.
    for (const Case& c : {Case{true, true, {"00001", "00002"}}, Case{false, false, {"00001", "00002"}},
                          Case{true, false, {"00001"}}, Case{false, true, {"00002"}}}) {
        SCOPED_TRACE(testing::Message() << "male " << c.male << " female " << c.female);
        m_view.maleChecked = c.male;
        m_view.femaleChecked = c.female;
        Run();
        EXPECT_EQ(ShownSections(), c.expected);
    }
}

// Blanks are dropped from the typed name as well as from the card's, and then the whole names must
// be equal. "张 三" becomes "张三" and finds section 1, but not "张三丰" in section 2.
TEST_F(RecordQueryTest, NameMatchesWholeNamesWithBlanksRemoved)
{
    FixtureCard zhangSanFeng, liSi;
    zhangSanFeng.name = "张三丰";
    liSi.name = "李 四"; // decodes without the blank
    Write(ArchiveText(3).Card(1, FixtureCard{}).Card(2, zhangSanFeng).Card(3, liSi));
    struct Case {
        const char* typed;
        SectionList expected;
    };
    // Part of a name finds nothing, and neither does a name with a full-width blank, which is not
    // removed as the ordinary one is. An empty name is no filter.
    for (const Case& c : {Case{"张 三", {"00001"}}, Case{" 李四 ", {"00003"}}, Case{"张三丰", {"00002"}},
                          Case{"张", {}}, Case{"三", {}}, Case{"张　三", {}}, Case{"", {"00001", "00002", "00003"}}}) {
        SCOPED_TRACE(c.typed);
        // Criteria hold GBK, as the archive does, while the literals here are UTF-8.
        m_criteria.name = GbkFromUtf8(c.typed);
        Run();
        EXPECT_EQ(ShownSections(), c.expected);
    }
    // Typed names without a match are ordinary results and raise no message box.
    EXPECT_TRUE(m_view.messages.empty());
}

TEST_F(RecordQueryTest, OverlongNameIsRefused)
{
    Write(ArchiveText(1).Card(1, FixtureCard{}));
    // A name filter may be as long as an English name (120 bytes) and a little more.
    m_criteria.name = std::string(123, 'A'); // still a name
    // 123 bytes is the longest name accepted: the query runs and merely finds nobody. One byte
    // more is refused before any search, with a message.
    EXPECT_EQ(Run(), QueryOutcome::NoMatch);
    m_criteria.name = std::string(124, 'A');
    EXPECT_EQ(Run(), QueryOutcome::Rejected);
    EXPECT_EQ(m_view.messages, std::vector<std::string>{"姓名长度无效"});
}

TEST_F(RecordQueryTest, IdFilterTakesLowerCaseXAndTrailingBlanks)
{
    FixtureCard withX;
    withX.idNumber = "11010119900101123X";
    Write(ArchiveText(2).Card(1, withX).Card(2, FixtureCard{}));

    // The 21 characters typed shrink to 18 once the trailing blanks and the tab are cut, and the x
    // then matches the card's capital X.
    m_criteria.idNumber = "11010119900101123x \t ";
    Run();
    EXPECT_EQ(ShownSections(), SectionList{"00001"});
    // An empty number is no filter, so both cards come back.
    m_criteria.idNumber = "";
    Run();
    EXPECT_EQ(ShownSections(), (SectionList{"00001", "00002"}));
    EXPECT_TRUE(m_view.messages.empty());
}

// The card checks a read raised: shown by their short names, and filtered on: any check,
// or one of them.
TEST_F(RecordQueryTest, CardCheckFilterAndColumn)
{
    // A card's checks are one text of names separated by blanks; the third card has two of them,
    // so it must answer to either filter.
    FixtureCard expired, both, none;
    expired.checks = "expired";
    both.checks = "minor expired";
    Write(ArchiveText(3).Card(1, expired).Card(2, none).Card(3, both));
    struct Case {
        const char* filter;
        SectionList shown;
    };
    // "expired" also finds section 3, where it is the second name in the list. "mismatch" is
    // accepted as a filter although no card here carries it.
    for (const Case& c : {Case{"", {"00001", "00002", "00003"}}, Case{kAnyCardCheck, {"00001", "00003"}},
                          Case{"expired", {"00001", "00003"}}, Case{"minor", {"00003"}}, Case{"mismatch", {}}}) {
        SCOPED_TRACE(c.filter);
        m_criteria.cardCheck = c.filter;
        Run();
        EXPECT_EQ(ShownSections(), c.shown);
    }
    // Without the filter the rows are sections 1 to 3 again, which the row indexes below count on;
    // section 2, with no checks, shows an empty text.
    m_criteria.cardCheck.clear();
    Run();
    EXPECT_EQ(Utf8FromGbk(m_view.rows[0][kChecksColumn]), "已过期");
    EXPECT_EQ(Utf8FromGbk(m_view.rows[1][kChecksColumn]), "");
    EXPECT_EQ(Utf8FromGbk(m_view.rows[2][kChecksColumn]), "未成年、已过期");
}

TEST_F(RecordQueryTest, BadCriteriaRejectTheQueryAndClearWhatTheLastOneShowed)
{
    // 45 records make two pages, so the good query leaves rows, totals and an enabled pager for
    // the rejected one to clear.
    WriteNumbered(45);
    struct Case {
        const char* id;
        SystemTime start, end;
        const char* message;
    };
    // As both start and end this is a valid window of one second, so in the first three cases only
    // the number can be at fault.
    const SystemTime t = At(2009, 3, 7, 8, 5, 9);
    const SystemTime secondBefore = At(2009, 3, 7, 8, 5, 8);
    // The first number has 16 characters. The second has 17 once its trailing blank is cut, so it
    // fails on length too. The third has the right 18 but ends in a letter other than X. The last
    // case has a valid empty number and an end one second before its start.
    for (const Case& c : {Case{"1101011990010112", t, t, "身份证号码长度无效"},
                          Case{"11010119900101123 ", t, t, "身份证号码长度无效"},
                          Case{"11010119900101123A", t, t, "身份证号码无效"},
                          Case{"", t, secondBefore, "时间范围错误"}}) {
        SCOPED_TRACE(c.message);
        // Each round needs a fresh good query, because the rejection in the round before has
        // emptied the view.
        Run();
        ASSERT_TRUE(m_view.pagerEnabled);
        m_view.messages.clear();

        // A copy, so that m_criteria stays valid for the next round's good query.
        QueryCriteria bad = m_criteria;
        bad.idNumber = c.id;
        bad.start = c.start;
        bad.end = c.end;
        EXPECT_EQ(m_query.RunQuery(bad), QueryOutcome::Rejected);
        EXPECT_EQ(m_view.messages, std::vector<std::string>{c.message});
        EXPECT_TRUE(m_view.rows.empty());
        EXPECT_FALSE(m_view.pagerEnabled);
        // No totals of the previous query above the empty list, and nothing to export.
        EXPECT_EQ(m_view.totals, "");
        int exported = 0;
        // The visitor returns true, which asks for more, so a count of 0 means that it was not
        // called at all.
        m_query.VisitExportMatches([&](const std::string&, const IdentityRecord&, const std::string&, bool) { return ++exported > 0; });
        EXPECT_EQ(exported, 0);
    }
}

TEST_F(RecordQueryTest, TimeWindowIncludesBothEnds)
{
    // The default card was read at 08:05:09, this one a second later.
    FixtureCard later;
    later.time = At(2009, 3, 7, 8, 5, 10);
    Write(ArchiveText(2).Card(1, FixtureCard{}).Card(2, later));

    // With start and end equal the window still holds the reads of that very second; an exclusive
    // bound at either end would leave the list empty.
    m_criteria.start = m_criteria.end = At(2009, 3, 7, 8, 5, 9);
    Run();
    EXPECT_EQ(ShownSections(), SectionList{"00001"});
    m_criteria.end = later.time;
    Run();
    EXPECT_EQ(ShownSections(), (SectionList{"00001", "00002"}));
}

TEST_F(RecordQueryTest, SectionWithoutTimeStampCountsAsTimeZero)
{
    // The undated card follows a dated one, so a time left over from section 1 would let it into
    // the window wrongly.
    FixtureCard undated;
    undated.hasTimeStamp = false;
    Write(ArchiveText(2).Card(1, FixtureCard{}).Card(2, undated));
    // The undated section must not take the time of the section read before it.
    m_criteria.start = m_criteria.end = FixtureCard{}.time;
    Run();
    EXPECT_EQ(ShownSections(), SectionList{"00001"});
    // The end is still the first card's time; only the start moves down to zero, which lets in the
    // time 0 of the undated section.
    m_criteria.start = At(0, 0, 0, 0, 0, 0);
    Run();
    EXPECT_EQ(ShownSections(), (SectionList{"00001", "00002"}));
    EXPECT_EQ(Utf8FromGbk(m_view.rows[1][0]), "0000-00-00 00:00:00");
}

// The cases sit on the page boundary: 40 matches fill one page, 41 need a second for a single row,
// and 81 leave 81 - 80 = 1 row on the third. All of them fit within the fixture's MaxCount of 100.
TEST_F(RecordQueryTest, PagesHoldFortyRows)
{
    struct Case {
        int matches;
        int pages;
        const char* firstTotals;
        const char* lastTotals;
        size_t lastRows;
    };
    for (const Case& c : {Case{40, 1, "总计：40条记录  当前记录：1 ～ 40  页数：1/1", nullptr, 40},
                          Case{41, 2, "总计：41条记录  当前记录：1 ～ 40  页数：1/2",
                               "总计：41条记录  当前记录：41 ～ 41  页数：2/2", 1},
                          Case{81, 3, "总计：81条记录  当前记录：1 ～ 40  页数：1/3",
                               "总计：81条记录  当前记录：81 ～ 81  页数：3/3", 1}}) {
        SCOPED_TRACE(c.matches);
        WriteNumbered(c.matches);
        ASSERT_EQ(Run(), QueryOutcome::Results);
        EXPECT_EQ(m_query.Total(), c.matches);
        EXPECT_EQ(m_query.PageCount(), c.pages);
        EXPECT_EQ(m_view.rows.size(), 40u);
        EXPECT_EQ(m_view.totals, c.firstTotals);
        // The pager is enabled only when there is a second page to turn to.
        EXPECT_EQ(m_view.pagerEnabled, c.pages >= 2);
        // On page 1 there is nothing before, so the turn is refused.
        EXPECT_FALSE(m_query.ShowPreviousPage());

        // Turns until ShowNextPage returns false, which it does on the last page without leaving
        // it.
        while (m_query.ShowNextPage())
            ;
        EXPECT_EQ(m_query.Page(), c.pages);
        EXPECT_EQ(m_view.rows.size(), c.lastRows);
        // The one-page case has a null here: its first page is its last, and those totals are
        // checked above.
        if (c.lastTotals) {
            EXPECT_EQ(m_view.totals, c.lastTotals);
        }
    }
}

TEST_F(RecordQueryTest, TurningBackListsTheSamePages)
{
    // The fixture's limit of 100 would leave sections 101 to 170 out of the count.
    SetMaxCount(200);
    WriteNumbered(170); // 85 men, every second section
    m_view.femaleChecked = false;
    ASSERT_EQ(Run(), QueryOutcome::Results);
    ASSERT_EQ(m_query.PageCount(), 3);
    const SectionList page1 = ShownSections();
    // Page turns keep the sex filter of the query whatever the boxes show now.
    m_view.maleChecked = false;
    m_view.femaleChecked = true;

    ASSERT_TRUE(m_query.ShowNextPage());
    const SectionList page2 = ShownSections();
    // Men are in the odd sections: the 40th is in section 79, so page 2 starts at 81.
    EXPECT_EQ(page2.front(), "00081");
    EXPECT_EQ(m_view.totals, "总计：85条记录  当前记录：41 ～ 80  页数：2/3");
    ASSERT_TRUE(m_query.ShowNextPage());
    // 85 men less two full pages of 40.
    EXPECT_EQ(ShownSections().size(), 5u);

    ASSERT_TRUE(m_query.ShowPreviousPage());
    // Compared as sets, since turning back may list the same page in the opposite order.
    EXPECT_EQ(ShownSet(), std::set(page2.begin(), page2.end()));
    EXPECT_EQ(m_view.totals, "总计：85条记录  当前记录：41 ～ 80  页数：2/3");
    ASSERT_TRUE(m_query.ShowPreviousPage());
    EXPECT_EQ(ShownSet(), std::set(page1.begin(), page1.end()));
    EXPECT_EQ(m_view.totals, "总计：85条记录  当前记录：1 ～ 40  页数：1/3");
    for (const std::string& sex : m_view.Column(2))
        EXPECT_EQ(sex, "男");
}

// A jump to any page shows what turning page by page from page 1 shows, with its totals,
// and the turns from a jumped page go on as from a turned one.
TEST_F(RecordQueryTest, AJumpShowsThePageTurnsWouldReach)
{
    // Above the 330 sections written, so that all 165 men are counted: four pages of 40 and a last
    // one of 5.
    SetMaxCount(400);
    WriteNumbered(330); // 165 men, every second section: five pages
    m_view.femaleChecked = false;
    ASSERT_EQ(Run(), QueryOutcome::Results);
    ASSERT_EQ(m_query.PageCount(), 5);
    // Page p is kept at index p - 1, together with its totals text.
    std::vector<SectionList> turned = {ShownSections()};
    std::vector<std::string> totals = {m_view.totals};
    while (m_query.ShowNextPage()) {
        turned.push_back(ShownSections());
        totals.push_back(m_view.totals);
    }
    ASSERT_EQ(turned.size(), 5u);

    // Turning has stopped on page 5, so the first jump goes back across the whole result. The
    // others go forwards and back by one or more pages and end on page 5, which the refusal below
    // needs.
    for (const int page : {1, 5, 3, 4, 2, 5}) {
        SCOPED_TRACE(page);
        ASSERT_TRUE(m_query.ShowPage(page));
        EXPECT_EQ(m_query.Page(), page);
        // A jump must match in order too, so lists are compared here and not sets.
        EXPECT_EQ(ShownSections(), turned[size_t(page - 1)]);
        EXPECT_EQ(m_view.totals, totals[size_t(page - 1)]);
    }
    EXPECT_FALSE(m_query.ShowPage(5)); // the page shown
    // Pages run from 1 to 5; a number outside them is refused, and the following jump works as
    // usual.
    EXPECT_FALSE(m_query.ShowPage(6));
    EXPECT_FALSE(m_query.ShowPage(0));
    // Both turns start from a jump to page 3. The one back must reach page 2, compared as a set
    // because of its order, and the one forwards page 4, in order.
    ASSERT_TRUE(m_query.ShowPage(3));
    ASSERT_TRUE(m_query.ShowPreviousPage());
    EXPECT_EQ(ShownSet(), std::set(turned[1].begin(), turned[1].end()));
    ASSERT_TRUE(m_query.ShowPage(3));
    ASSERT_TRUE(m_query.ShowNextPage());
    EXPECT_EQ(ShownSections(), turned[3]);
}

TEST_F(RecordQueryTest, EmptyArchiveShowsNoRecords)
{
    // The first round has a filled section 1 but a counter of 0: the counter decides that the
    // archive is empty, not its sections. The second round removes the file and must look the same
    // to the user.
    for (bool fileExists : {true, false}) {
        SCOPED_TRACE(fileExists);
        if (fileExists)
            Write(ArchiveText(0).Card(1, FixtureCard{}));
        else
            std::filesystem::remove(m_dir.file("persons.txt"));
        EXPECT_EQ(Run(), QueryOutcome::EmptyArchive);
        EXPECT_EQ(m_view.messages, std::vector<std::string>{"数据库中没有记录"});
        EXPECT_TRUE(m_view.rows.empty());
        EXPECT_EQ(m_view.totals, "总计：0条记录");
        EXPECT_FALSE(m_view.pagerEnabled);
        // Otherwise the second round would find two messages.
        m_view.messages.clear();
    }
}

// A folder in the archive's place: there, but it cannot be read.
TEST_F(RecordQueryTest, AnUnreadableArchiveIsSaidSoAndNotShownAsEmpty)
{
    // The test has written no archive yet; remove then just returns false, and the name is free
    // for the folder.
    std::filesystem::remove(m_dir.file("persons.txt"));
    std::filesystem::create_directory(m_dir.file("persons.txt"));
    // Rejected and not EmptyArchive: the user must not be told that there are no records when they
    // could not be read.
    EXPECT_EQ(Run(), QueryOutcome::Rejected);
    EXPECT_EQ(m_view.messages, std::vector<std::string>{"无法读取存档文件 persons.txt"});
    EXPECT_TRUE(m_view.rows.empty());
    EXPECT_FALSE(m_view.pagerEnabled);
}

TEST_F(RecordQueryTest, EmptySectionEndsForwardWalks)
{
    // A section with a card but no name ends the walk just as a missing section does.
    FixtureCard nameless;
    nameless.name = "";
    ArchiveText archive(5);
    // Section 3 is left out while the counter says 5, so sections 4 and 5 are neither counted nor
    // listed.
    archive.Card(1, FixtureCard{}).Card(2, FixtureCard{}).Card(4, FixtureCard{}).Card(5, FixtureCard{});
    Write(archive);
    EXPECT_EQ(Run(), QueryOutcome::Results);
    EXPECT_EQ(m_query.Total(), 2);
    EXPECT_EQ(ShownSections(), (SectionList{"00001", "00002"}));

    Write(ArchiveText(3).Card(1, FixtureCard{}).Card(2, nameless).Card(3, FixtureCard{}));
    Run();
    EXPECT_EQ(ShownSections(), SectionList{"00001"});
}

// A blanked slot (an erased person's read) matches nothing but ends no walk: the count,
// the pages forwards and back and a jump reach every read after it.
TEST_F(RecordQueryTest, BlankedSlotsAreSkippedAndTheReadsAfterThemStayInReach)
{
    // Leaves room for all 90 sections, so the total falls short of 90 only by the blanked ones.
    SetMaxCount(200);
    WriteNumbered(90);
    // One slot near the start, one about where page 1 ends, and the very last, so that the count
    // and the page boundaries both have to step over a blank.
    const std::set<std::string> erased = {NumberedCard(2).idNumber, NumberedCard(41).idNumber,
                                          NumberedCard(90).idNumber};
    const auto blanked = BlankArchiveSlots(
        m_dir.dir(), [&](const std::string& number, const SystemTime&) { return erased.count(number) > 0; });
    // The result is tested before its size is read; three slots blanked means that each number
    // belonged to exactly one read.
    ASSERT_TRUE(blanked && blanked->size() == 3u);
    ASSERT_EQ(Run(), QueryOutcome::Results);
    // 90 less 3 is 87, which makes pages of 40, 40 and 7.
    EXPECT_EQ(m_query.Total(), 87);
    ASSERT_EQ(m_query.PageCount(), 3);
    std::vector<SectionList> turned = {ShownSections()};
    while (m_query.ShowNextPage())
        turned.push_back(ShownSections());
    std::vector<std::string> all;
    for (const SectionList& page : turned)
        all.insert(all.end(), page.begin(), page.end());
    ASSERT_EQ(all.size(), 87u);
    for (const std::string& section : {"00002", "00041", "00090"})
        EXPECT_EQ(std::count(all.begin(), all.end(), section), 0) << section;
    // Section 90 is blank, so 89 is the last read that can be reached.
    EXPECT_EQ(all.back(), "00089");
    // The loop above stopped on page 3, so this turn lands on page 2, which is turned[1].
    ASSERT_TRUE(m_query.ShowPreviousPage());
    EXPECT_EQ(ShownSet(), std::set(turned[1].begin(), turned[1].end()));
    ASSERT_TRUE(m_query.ShowPage(1));
    EXPECT_EQ(ShownSections(), turned[0]);
}

TEST_F(RecordQueryTest, SectionsBeyondMaxCountShowButAreNotCounted)
{
    WriteNumbered(5);
    // Lowered after five sections were written. The count stops at section 3, while filling the
    // page goes on to section 5; the totals text follows the count.
    SetMaxCount(3);
    ASSERT_EQ(Run(), QueryOutcome::Results);
    EXPECT_EQ(m_query.Total(), 3);
    EXPECT_EQ(m_view.rows.size(), 5u);
    EXPECT_EQ(m_view.totals, "总计：3条记录  当前记录：1 ～ 3  页数：1/1");
}

TEST_F(RecordQueryTest, NoMatchShowsZeroRecords)
{
    WriteNumbered(3);
    // A well-formed number that no card has, so the query runs to its end instead of being
    // rejected. Unlike an empty archive, this raises no message box.
    m_criteria.idNumber = "110101199001019999";
    EXPECT_EQ(Run(), QueryOutcome::NoMatch);
    EXPECT_TRUE(m_view.messages.empty());
    EXPECT_EQ(m_view.totals, "总计：0条记录");
    EXPECT_FALSE(m_view.pagerEnabled);
}

// Boxes changed after the query (without a new one) change neither the export nor the
// pages: both stay with what the totals counted.
TEST_F(RecordQueryTest, ExportAndPageTurnsKeepTheSexFilterOfTheQuery)
{
    // Both sexes come to more than 40, so each case below has a second page to turn to.
    WriteNumbered(85); // odd sections are men: 43 men, 42 women
    struct Case {
        bool queryMale, queryFemale; // the boxes at the query
        bool laterMale, laterFemale; // the boxes at the export and the page turn
        int total;
        std::set<std::string> sexes;
    };
    // The later boxes differ from the queried ones in each case: narrower, wider, and switched to
    // the other sex.
    for (const Case& c : {Case{true, true, false, true, 85, {"男", "女"}}, Case{false, true, true, true, 42, {"女"}},
                          Case{true, false, false, true, 43, {"男"}}}) {
        SCOPED_TRACE(c.total);
        m_view.maleChecked = c.queryMale;
        m_view.femaleChecked = c.queryFemale;
        ASSERT_EQ(Run(), QueryOutcome::Results);
        ASSERT_EQ(m_query.Total(), c.total);

        m_view.maleChecked = c.laterMale;
        m_view.femaleChecked = c.laterFemale;
        int exported = 0;
        std::set<std::string> exportedSexes;
        m_query.VisitExportMatches([&](const std::string& timeText, const IdentityRecord& record, const std::string&, bool) {
            // A full time text such as "2009-03-07 08:05:09" has 19 characters.
            EXPECT_EQ(timeText.size(), 19u);
            exportedSexes.insert(Utf8FromGbk(record.sex));
            ++exported;
            // Returning true keeps the walk going, so that the count can reach the total.
            return true;
        });
        EXPECT_EQ(exported, c.total);
        EXPECT_EQ(exportedSexes, c.sexes);

        ASSERT_TRUE(m_query.ShowNextPage());
        const std::vector<std::string> sexes = m_view.Column(2);
        // The rows left for page 2, at most 40: 40 of the 45 left from 85, 2 from 42 and 3 from
        // 43.
        EXPECT_EQ(sexes.size(), std::min<size_t>(40, c.total - 40));
        EXPECT_EQ(std::set<std::string>(sexes.begin(), sexes.end()), c.sexes);
    }
}

TEST_F(RecordQueryTest, ExportBeforeAnyQueryVisitsNothing)
{
    // There are records to find, so a count of 0 comes from the missing query and not from an
    // empty archive.
    WriteNumbered(3);
    int visited = 0;
    m_query.VisitExportMatches([&](const std::string&, const IdentityRecord&, const std::string&, bool) { return ++visited > 0; });
    EXPECT_EQ(visited, 0);
}

// The viewer keeps what it read of the archive between queries; a read the station
// archives meanwhile, into a free slot or over the oldest one, is in the very next query.
TEST_F(RecordQueryTest, QueryAfterAStationsWriteSeesTheNewRead)
{
    struct Case {
        int maxCount;      // the ring: room for more, or full so the write replaces slot 1
        int totalAfter;
        QueryOutcome oldest; // the first read looked for by its number afterwards
    };
    // With room for 100 the new read takes slot 46 and the first one stays. With 45 the ring is
    // full: the new read replaces slot 1, the total stays 45 and the first number is gone.
    for (const Case& c : {Case{100, 46, QueryOutcome::Results}, Case{45, 45, QueryOutcome::NoMatch}}) {
        SCOPED_TRACE(c.maxCount);
        SetMaxCount(c.maxCount);
        WriteNumbered(45);
        ASSERT_EQ(Run(), QueryOutcome::Results);
        ASSERT_EQ(m_query.Total(), 45);

        // Number 1000 lies outside the 45 cards written, and the name set next is used to find
        // this read alone.
        FixtureCard card = NumberedCard(1000);
        card.name = "林雨晴";
        // The read to be archived is taken from these two files in the save folder, so both must
        // be there before ArchiveLastRead. The picture's content does not matter here.
        ASSERT_TRUE(WriteFileAtomic(m_dir.file("basemsg.txt"), CardBlock(card)));
        ASSERT_TRUE(WriteFileAtomic(m_dir.file("image.bmp"), "photo"));
        ASSERT_TRUE(ArchiveLastRead(SettingsArchive()).archived);

        // The same m_query as before the write: it has to notice that the file changed and not
        // answer from what it kept.
        ASSERT_EQ(Run(), QueryOutcome::Results);
        EXPECT_EQ(m_query.Total(), c.totalAfter);
        m_criteria.name = GbkFromUtf8("林雨晴");
        ASSERT_EQ(Run(), QueryOutcome::Results);
        EXPECT_EQ(m_view.Column(3), std::vector<std::string>{card.idNumber});
        // Filters combine, so the name has to go before the first card is looked for by its
        // number.
        m_criteria.name.clear();
        m_criteria.idNumber = NumberedCard(1).idNumber;
        EXPECT_EQ(Run(), c.oldest);
        // The next round starts with an unfiltered query that must count all 45.
        m_criteria.idNumber.clear();
    }
}

// Only the folder has to exist: persons.txt is not created here, and its path is still returned.
TEST(LocateArchive, LooksInTheSaveFolderElseTheCurrentDirectory)
{
    TempDir cwd(true);
    std::filesystem::create_directory(cwd.path() / "bmp");
    // The results are compared with the resolved path, because a temporary folder may be reached
    // through a symbolic link.
    const std::string here = std::filesystem::canonical(cwd.path()).string();
    EXPECT_EQ(LocateArchive((cwd.dir() + "bmp/").c_str()), here + "/bmp/persons.txt");
    // A relative folder without a trailing slash is resolved against the current directory and
    // gives the same path as the absolute one.
    EXPECT_EQ(LocateArchive("bmp"), here + "/bmp/persons.txt");
    // A missing save folder falls back to the current directory itself, not to the bmp folder
    // inside it.
    EXPECT_EQ(LocateArchive((cwd.dir() + "missing/").c_str()), here + "/persons.txt");
}

} // namespace
