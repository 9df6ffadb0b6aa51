// The blacklist file on real files: the two lookups and their default words, adds,
// deletes that keep every other byte, the reason and entry lists, and lookups from
// another process while the list changes.
#include "common/files/blacklist_file.h"

#include "platform/files.h"
#include "platform/gbk.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <regex>

namespace {

// The closing X gives the tests a letter whose case they can change: 11010519491231002x has to be
// taken for the same number.
const char* const kA = "11010519491231002X";
const char* const kB = "440304198001011234";
const char* const kC = "310101199912319999";

// The blacklist functions take no path and find blacklist.txt through the current folder. Each
// test gets a fresh fixture, so it starts with a folder of its own and no list file.
class Blacklist : public ::testing::Test {
protected:
    // The file holds GBK while the tests write UTF-8. A failed ASSERT here leaves only this
    // helper; the calling test runs on.
    void WriteList(const std::string& utf8) { ASSERT_TRUE(WriteFileAtomic(Path(), GbkFromUtf8(utf8))); }
    // The "<missing>" text keeps an unreadable file from comparing equal to an empty one.
    std::string ListText() const { return Utf8FromGbk(ReadFileBytes(Path()).value_or("<missing>")); }
    std::string Path() const { return m_dir.file("blacklist.txt"); }

    TempDir m_dir{true};
};

std::vector<std::string> Utf8(const std::vector<std::string>& gbk)
{
    std::vector<std::string> out;
    for (const std::string& s : gbk)
        out.push_back(Utf8FromGbk(s));
    return out;
}

} // namespace

TEST_F(Blacklist, LookupsAnswerWithTheirOwnDefaultWords)
{
    // With no list file at all, both lookups answer that the number is not listed.
    EXPECT_EQ(IsBlacklisted(kA), 0);
    EXPECT_FALSE(FindBlacklistEntry(kA));

    WriteList(std::string("[BlackList]\r\n") + kA + "=2024-01-02 03:04:05 ; 公安协查\r\n" +
              "110105194912310010=\r\n"
              "110105194912310011=notblank\r\n"
              "110105194912310012=NOTBLACK\r\n"
              "[Other]\r\n" +
              kB + "=2024-01-02 03:04:05 ; x\r\n");
    struct Lookup {
        const char* number;
        int listed;
        bool found;
    };
    // A stored value equal to a lookup's default word cannot be told from a missing key, and the
    // two lookups use different words. So "notblank" hides an entry from FindBlacklistEntry only,
    // and "NOTBLACK" hides one from IsBlacklisted only.
    const Lookup cases[] = {
        {kA, 1, true},
        {"11010519491231002x", 1, true}, // keys match without regard to case
        {"110105194912310010", 1, true}, // empty value
        {"110105194912310011", 1, false},
        {"110105194912310012", 0, true},
        {kB, 0, false}, // listed only under another section
        {kC, 0, false},
    };
    for (const Lookup& c : cases) {
        EXPECT_EQ(IsBlacklisted(c.number), c.listed) << c.number;
        EXPECT_EQ(FindBlacklistEntry(c.number), c.found) << c.number;
    }
}

TEST_F(Blacklist, ReadSideAnswersNoWhenThePathDoesNotFit)
{
    WriteList(std::string("[BlackList]\r\n") + kA + "=x\r\n");
    // Shows that the entry is found from the short path, so the 0 below comes from the path's
    // length alone.
    ASSERT_EQ(IsBlacklisted(kA), 1);
    std::string deep = m_dir.path().string();
    // The file name with its slash takes 14 characters and each step adds 2, so the whole path
    // ends at 260 or 261: a folder of 246 characters stops at 260, while one of 245 gives 259 and
    // takes one more step.
    while (deep.size() + std::string("/blacklist.txt").size() < 260)
        deep += "/d";
    std::filesystem::create_directories(deep);
    std::filesystem::copy_file(Path(), deep + "/blacklist.txt");
    std::filesystem::current_path(deep);
    EXPECT_EQ(IsBlacklisted(kA), 0);
    EXPECT_TRUE(FindBlacklistEntry(kA)); // the manager's own lookup has no such limit
    std::filesystem::current_path(m_dir.path());
}

TEST_F(Blacklist, AddWritesTheEntryOnceAndReturnsItsListLine)
{
    // No list exists yet, so this add must also create the file and its section header.
    const auto added = AddBlacklistEntry(kA, GbkFromUtf8("公安协查"));
    ASSERT_EQ(added.status, BlacklistAddStatus::Added);
    const std::string line = Utf8FromGbk(added.text);
    EXPECT_TRUE(std::regex_match(line, std::regex(std::string(kA) +
                                                  R"( \d{4}-\d\d-\d\d \d\d:\d\d:\d\d ; 公安协查)")))
        << line;
    std::string stored = line;
    // The list line and the stored line differ only in the character after the number. The number
    // fills positions 0 to 17, so position 18 turns from a space into '='. Building the expected
    // line from the returned one keeps the clock out of the comparison.
    stored[18] = '=';
    EXPECT_EQ(ListText(), "[BlackList]\r\n" + stored + "\r\n");
    EXPECT_EQ(IsBlacklisted(kA), 1);

    const std::string before = ListText();
    // The other case of x counts as the same number. The message repeats the number as it was
    // passed, and the file must not change.
    const auto again = AddBlacklistEntry("11010519491231002x", "other");
    EXPECT_EQ(again.status, BlacklistAddStatus::AlreadyListed);
    EXPECT_EQ(Utf8FromGbk(again.text), "11010519491231002x已经存在");
    EXPECT_EQ(ListText(), before);

    EXPECT_EQ(AddBlacklistEntry("1234", "x").status, BlacklistAddStatus::NotANumber);
}

TEST_F(Blacklist, AddKeepsTheEntryOnOneLineAndReportsAFailedWrite)
{
    ASSERT_EQ(AddBlacklistEntry(kB, "two\r\nlines").status, BlacklistAddStatus::Added);
    // CR and LF each become one space, hence two spaces here. A raw line break would cut the entry
    // in two.
    EXPECT_NE(ListText().find(" ; two  lines\r\n"), std::string::npos);
    EXPECT_EQ(LoadBlacklistEntries().size(), 1u);

    std::filesystem::remove(Path());
    // A folder standing at the list's path makes the write fail.
    std::filesystem::create_directory(Path());
    const auto failed = AddBlacklistEntry(kC, "x");
    EXPECT_EQ(failed.status, BlacklistAddStatus::WriteFailed);
    EXPECT_EQ(Utf8FromGbk(failed.text), "文件操作失败");
}

TEST(BlacklistValue, FormatsTimeAndReason)
{
    // The third field is the day of the week (2, a Tuesday) and the last the milliseconds; neither
    // appears in the text.
    const SystemTime time{2024, 3, 2, 5, 7, 8, 9, 123};
    EXPECT_EQ(Utf8FromGbk(FormatBlacklistValue(time, GbkFromUtf8("密码挂失"))), "2024-03-05 07:08:09 ; 密码挂失");
    EXPECT_EQ(FormatBlacklistValue(time, ""), "2024-03-05 07:08:09 ; ");
}

TEST_F(Blacklist, DeleteRemovesExactlyTheEntrysLine)
{
    // kC also stands in the first entry's reason; only its own line may go.
    const std::string head = std::string("; kept comment\r\n[BlackList]\r\n") + kA + "=2024-01-01 00:00:00 ; see " +
                             kC + "\r\n";
    // Spaces round '=', a blank line, bare LF ends and another section must all survive the delete
    // unchanged.
    const std::string tail = std::string(kB) + " = 2024-01-03 00:00:00 ; \r\n\r\n[BlackReason]\n4=x\n";
    WriteList(head + kC + "=2024-01-02 00:00:00 ; 自定义\r\n" + tail);

    EXPECT_TRUE(DeleteBlacklistEntry(kC));
    EXPECT_EQ(ListText(), head + tail);
    EXPECT_EQ(IsBlacklisted(kC), 0);
    EXPECT_EQ(IsBlacklisted(kA), 1);

    // A number that is not listed leaves the file as it was.
    EXPECT_TRUE(DeleteBlacklistEntry(kC));
    EXPECT_EQ(ListText(), head + tail);
    EXPECT_FALSE(std::filesystem::exists(m_dir.file("blacklist_r.txt")));
}

TEST_F(Blacklist, DeleteOfTheLastEntryKeepsTheHeader)
{
    WriteList(std::string("[BlackList]\r\n") + kA + "=2024-01-01 00:00:00 ; r\r\n");
    EXPECT_TRUE(DeleteBlacklistEntry(kA));
    EXPECT_EQ(ListText(), "[BlackList]\r\n");
}

// Lookups and deletes ignore the case of section and key, while the entry list wants the header
// spelled exactly [BlackList].
TEST_F(Blacklist, HandWrittenLowerCaseServesLookupsAndDeletesButNotTheList)
{
    WriteList("[blacklist]\r\n11010519491231002x=hand written\r\n");
    EXPECT_EQ(IsBlacklisted(kA), 1);
    EXPECT_TRUE(FindBlacklistEntry(kA));
    EXPECT_TRUE(LoadBlacklistEntries().empty());
    EXPECT_TRUE(DeleteBlacklistEntry(kA));
    EXPECT_EQ(ListText(), "[blacklist]\r\n");
}

TEST_F(Blacklist, FailedDeleteLeavesTheFileAsItWas)
{
    const std::string text = std::string("[BlackList]\r\n") + kA + "=x\r\n";
    WriteList(text);
    std::filesystem::create_directory(Path() + ".lock"); // no writer lock can be taken
    EXPECT_FALSE(DeleteBlacklistEntry(kA));
    EXPECT_EQ(ListText(), text);
}

TEST_F(Blacklist, EntryListShowsTheLinesOfTheExactHeader)
{
    EXPECT_TRUE(LoadBlacklistEntries().empty());
    // Text after the closing bracket does not spoil the header. Lines before it, lines without '='
    // and the next section are left out. Only the first '=' of a line becomes a space, so "a=b"
    // stays whole, and entries keep the file's order.
    WriteList(std::string("x=before\r\n[BlackList] ; mine\r\n") + kB + "=2024-01-02 00:00:00 ; a=b\r\n" +
              "; comment without equals\r\n\r\n" + kA + "=2024-01-01 00:00:00 ; \r\n[Next]\r\n" + kC + "=x\r\n");
    EXPECT_EQ(Utf8(LoadBlacklistEntries()),
              (std::vector<std::string>{std::string(kB) + " 2024-01-02 00:00:00 ; a=b",
                                        std::string(kA) + " 2024-01-01 00:00:00 ; "}));
}

TEST_F(Blacklist, ReasonsComeFromTheFileUpToTheFirstGap)
{
    EXPECT_EQ(Utf8(LoadBlacklistReasons()),
              (std::vector<std::string>{"公安协查", "公司内部协查", "密码挂失", "自定义"}));

    // Reason 1 is present but empty and stays empty, 2 is cut from ten characters to nine, and 3
    // is missing and falls back to its built-in word. 4 and 5 are read; the gap at 6 ends the
    // list, so 7 is not reached. The custom entry comes last.
    WriteList("[BlackReason]\r\n1=\r\n2=一二三四五六七八九十\r\n4=四\r\n5=五\r\n7=七\r\n");
    EXPECT_EQ(Utf8(LoadBlacklistReasons()),
              (std::vector<std::string>{"", "一二三四五六七八九", "密码挂失", "四", "五", "自定义"}));

    // Reasons 1 to 3 have built-in words, so the first gap is at 4 and reason 5 is not reached.
    WriteList("[BlackReason]\r\n5=五\r\n");
    EXPECT_EQ(Utf8(LoadBlacklistReasons()),
              (std::vector<std::string>{"公安协查", "公司内部协查", "密码挂失", "自定义"}));
}

namespace {

// Runs body in a child process; the child ends with the exit status body returns.
pid_t Fork(const std::function<int()>& body)
{
    const pid_t pid = fork();
    if (pid == 0)
        _exit(body());
    return pid;
}

int ExitStatus(pid_t pid)
{
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal gives -1, which cannot pass for the success status 0.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Number(int n)
{
    char number[24];
    // Ten fixed digits and eight padded ones make 18 characters: 7 gives 110105195000000007.
    std::snprintf(number, sizeof number, "1101051950%08d", n);
    return number;
}

} // namespace

TEST_F(Blacklist, ListedNumberNeverReadsAbsentWhileOthersChange)
{
    ASSERT_EQ(AddBlacklistEntry(kA, "stays").status, BlacklistAddStatus::Added);
    int stop[2];
    ASSERT_EQ(pipe(stop), 0);
    const pid_t reader = Fork([&] {
        // The child must drop its inherited copy of the write end, or it would never see the pipe
        // close.
        close(stop[1]);
        fcntl(stop[0], F_SETFL, O_NONBLOCK);
        char byte;
        int lookups = 0;
        // While the parent holds the write end open, the non-blocking read returns -1; after the
        // close it returns 0. The reader still makes at least 100 lookups, even if the parent
        // finishes first.
        while (read(stop[0], &byte, 1) < 0 || lookups < 100) {
            if (IsBlacklisted(kA) != 1)
                return 1;
            ++lookups;
        }
        return 0;
    });
    close(stop[0]);
    // Failure is kept in a flag instead of asserted in the loop, because leaving the test early
    // would skip the close that ends the reader.
    bool changed = true;
    for (int i = 0; i < 100 && changed; ++i) {
        changed = AddBlacklistEntry(Number(i).c_str(), "churn").status == BlacklistAddStatus::Added &&
                  (i % 2 == 1 || DeleteBlacklistEntry(Number(i).c_str()));
    }
    close(stop[1]); // ends the reader
    EXPECT_TRUE(changed);
    EXPECT_EQ(ExitStatus(reader), 0);
}

TEST_F(Blacklist, AddsFromAnotherProcessSurviveDeletes)
{
    // The child adds 1000 to 1059 while the parent adds and deletes 0 to 59. The ranges do not
    // meet, so a missing child entry means that a parent's rewrite dropped it.
    const pid_t adder = Fork([] {
        for (int i = 0; i < 60; ++i) {
            if (AddBlacklistEntry(Number(1000 + i).c_str(), "other").status != BlacklistAddStatus::Added)
                return 1;
        }
        return 0;
    });
    for (int i = 0; i < 60; ++i) {
        AddBlacklistEntry(Number(i).c_str(), "mine");
        EXPECT_TRUE(DeleteBlacklistEntry(Number(i).c_str()));
    }
    // The child must have finished before the final state is checked.
    ASSERT_EQ(ExitStatus(adder), 0);
    for (int i = 0; i < 60; ++i) {
        EXPECT_EQ(IsBlacklisted(Number(1000 + i).c_str()), 1) << i;
        EXPECT_EQ(IsBlacklisted(Number(i).c_str()), 0) << i;
    }
}

// A blacklist made read-only is not changed: an add reports "文件操作失败" and a delete
// fails (the manager shows the same text); the file stays byte for byte.
TEST_F(Blacklist, ReadOnlyListIsNotChanged)
{
    WriteList(std::string("[BlackList]\r\n") + kA + "=2024-01-02 03:04:05 ; 公安协查\r\n");
    const std::string before = ListText();
    // Only the file is made read-only. Its folder stays writable, so the system would still allow
    // a rename over the list; the add and the delete must refuse even so.
    chmod(Path().c_str(), 0444);

    const BlacklistAddResult added = AddBlacklistEntry(kB, GbkFromUtf8("公安协查"));
    EXPECT_EQ(added.status, BlacklistAddStatus::WriteFailed);
    EXPECT_EQ(Utf8FromGbk(added.text), "文件操作失败");
    EXPECT_FALSE(DeleteBlacklistEntry(kA));
    EXPECT_EQ(ListText(), before);
}
