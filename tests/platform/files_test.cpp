// Files by GBK path: whole-file reads that tell missing from unreadable, atomic
// replacement that keeps permissions and leaves nothing behind on failure; local time.
#include "files.h"
#include "gbk.h"
#include "profile_file_helpers.h"
#include "systime.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <ctime>

namespace {

namespace fs = std::filesystem;

TEST(FilesTest, ReadTellsMissingFromUnreadable)
{
    TempDir dir;
    EXPECT_EQ(ReadWholeFile(dir.file("none")).state, FileContents::State::Missing);
    EXPECT_EQ(ReadWholeFile(dir.path().string()).state, FileContents::State::Failed) << "a folder";
    EXPECT_FALSE(ReadFileBytes(dir.path().string()).has_value());
    WriteBytes(dir.file("a"), std::string("x\0y", 3));
    EXPECT_EQ(ReadFileBytes(dir.file("a")), std::string("x\0y", 3));
}

TEST(FilesTest, AtomicWriteByGbkPath)
{
    TempDir dir;
    const std::string gbkName = dir.dir() + "\xD5\xC5\xC8\xFD.txt"; // a GBK file name
    ASSERT_TRUE(WriteFileAtomic(gbkName, "one"));
    EXPECT_EQ(ReadBytes((dir.path() / "\xE5\xBC\xA0\xE4\xB8\x89.txt").string()), "one") << "stored as UTF-8";
    EXPECT_TRUE(FileExists(gbkName));
    EXPECT_EQ(fs::status(PathFromGbk(gbkName)).permissions(), fs::perms(0644));

    chmod(PathFromGbk(gbkName).c_str(), 0600);
    ASSERT_TRUE(WriteFileAtomic(gbkName, "two"));
    EXPECT_EQ(ReadFileBytes(gbkName), "two");
    EXPECT_EQ(fs::status(PathFromGbk(gbkName)).permissions(), fs::perms(0600)) << "a replaced file keeps its mode";

    ASSERT_TRUE(CopyFileReplace(gbkName, dir.file("copy")));
    EXPECT_EQ(ReadFileBytes(dir.file("copy")), "two");
    EXPECT_TRUE(DeleteFileIfPresent(gbkName));
    EXPECT_TRUE(DeleteFileIfPresent(gbkName));
    EXPECT_FALSE(FileExists(gbkName));

    EXPECT_FALSE(WriteFileAtomic(dir.file("missing/x"), "x"));
    EXPECT_FALSE(WriteFileAtomic(dir.path().string(), "x")) << "cannot replace a folder";
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1)
        << "no temporary file left behind";
}

TEST(FilesTest, Folders)
{
    TempDir dir;
    const std::string folder = dir.dir() + "\xD5\xC5";
    EXPECT_FALSE(DirectoryExists(folder));
    EXPECT_TRUE(CreateOneDirectory(folder));
    EXPECT_TRUE(CreateOneDirectory(folder));
    EXPECT_TRUE(DirectoryExists(folder));
    EXPECT_FALSE(CreateOneDirectory(dir.dir() + "a/b"));
}

TEST(FilesTest, CurrentDirIsGbk)
{
    TempDir dir;
    const fs::path previous = fs::current_path();
    const fs::path inside = dir.path() / "\xE5\xBC\xA0";
    fs::create_directory(inside);
    fs::current_path(inside);
    EXPECT_EQ(CurrentDirGbk(), GbkFromUtf8(inside.string()));
    fs::current_path(previous);
}

// A folder whose name GBK cannot hold ("站点ø"): paths built on the current directory
// still name that folder, never "站点?".
TEST(FilesTest, CurrentDirGbkCannotHoldStillNamesThatFolder)
{
    TempDir dir;
    const fs::path previous = fs::current_path();
    const fs::path inside = dir.path() / "站点ø";
    fs::create_directory(inside);
    fs::create_directory(dir.path() / "站点?"); // the look-alike must stay untouched
    fs::current_path(inside);
    const std::string cwd = CurrentDirGbk();
    EXPECT_TRUE(fs::equivalent(PathFromGbk(cwd), inside));
    EXPECT_TRUE(WriteFileAtomic(cwd + "/Config.dat", "hash"));
    fs::current_path(previous);
    EXPECT_EQ(ReadWholeFileNative(inside / "Config.dat").bytes, "hash");
    EXPECT_TRUE(fs::is_empty(dir.path() / "站点?"));
}

TEST(SystemTimeTest, MatchesLocalClock)
{
    const std::time_t before = std::time(nullptr);
    const SystemTime now = GetLocalTime();
    std::tm local{};
    localtime_r(&before, &local);
    EXPECT_EQ(now.wYear, local.tm_year + 1900);
    EXPECT_EQ(now.wMonth, local.tm_mon + 1);
    EXPECT_EQ(now.wDayOfWeek, local.tm_wday);
    EXPECT_LT(now.wMilliseconds, 1000);
    EXPECT_LT(now.wSecond, 61);
}

} // namespace
