// Files by GBK path: whole-file reads that tell missing from unreadable, atomic
// replacement that keeps permissions and leaves nothing behind on failure; local time.
#include "platform/files.h"
#include "platform/gbk.h"
#include "profile_file_helpers.h"
#include "platform/systime.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <ctime>
#include <functional>
#include <thread>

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

// Large files are written in steps and read into a buffer that grows: pieces that
// straddle the steps land byte for byte, and a file whose size is not known beforehand
// (a pipe) is read whole.
TEST(FilesTest, LargePiecesWriteAndReadBackWhole)
{
    TempDir dir;
    const size_t step = size_t{8} << 20;
    std::string big(3 * step + 12345, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>('a' + (i * 7919) % 26);
    const std::string_view all = big;
    const FilePieces pieces{all.substr(0, 3), all.substr(3, step + 5), all.substr(step + 8, 1),
                            all.substr(step + 9, step - 1), all.substr(2 * step + 8)};
    ASSERT_TRUE(WriteFileAtomicPieces(dir.file("big"), pieces));
    const FileContents read = ReadWholeFile(dir.file("big"));
    ASSERT_EQ(read.state, FileContents::State::Read);
    EXPECT_TRUE(read.bytes.view() == all);

    const std::string fifo = dir.file("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::thread writer([&] { WriteBytes(fifo, big); });
    const FileContents piped = ReadWholeFile(fifo);
    writer.join();
    ASSERT_EQ(piped.state, FileContents::State::Read);
    EXPECT_TRUE(piped.bytes.view() == all);
}

// Windows refuses to write a read-only file; so does every writer here, root included,
// and the file stays as it was.
TEST(FilesTest, ReadOnlyFileIsRefused)
{
    TempDir dir;
    const std::string path = dir.file("Vossa.ini");
    ASSERT_TRUE(WriteFileAtomic(path, "old"));
    chmod(path.c_str(), 0444);
    EXPECT_FALSE(WriteFileAtomic(path, "new"));
    EXPECT_EQ(ReadFileBytes(path), "old");
    EXPECT_EQ(fs::status(path).permissions(), fs::perms(0444));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1) << "nothing left behind";
}

// A link is followed: the target is replaced in its own folder and the link stays a link,
// also through a chain of relative links and towards a target that does not exist yet.
TEST(FilesTest, LinkIsFollowedToItsTarget)
{
    TempDir dir;
    fs::create_directory(dir.path() / "shared");
    fs::create_directory(dir.path() / "site");
    const std::string target = dir.file("shared/blacklist.txt");
    ASSERT_TRUE(WriteFileAtomic(target, "old"));
    fs::create_symlink("../shared/blacklist.txt", dir.path() / "site/middle.txt");
    fs::create_symlink("middle.txt", dir.path() / "site/blacklist.txt");

    ASSERT_TRUE(WriteFileAtomic(dir.file("site/blacklist.txt"), "new"));
    EXPECT_TRUE(fs::is_symlink(dir.path() / "site/blacklist.txt"));
    EXPECT_TRUE(fs::is_symlink(dir.path() / "site/middle.txt"));
    EXPECT_EQ(ReadFileBytes(target), "new");
    EXPECT_EQ(WriteTargetPath(dir.file("site/blacklist.txt")), dir.file("site/../shared/blacklist.txt"));

    fs::create_symlink("later.txt", dir.path() / "site/dangling.txt");
    ASSERT_TRUE(WriteFileAtomic(dir.file("site/dangling.txt"), "made"));
    EXPECT_TRUE(fs::is_symlink(dir.path() / "site/dangling.txt"));
    EXPECT_EQ(ReadFileBytes(dir.file("site/later.txt")), "made");
}

// A writer killed mid-write leaves its temporary file under the file's one fixed name; the
// next write of the file reuses it, so nothing outlives that write. Temporary files of the
// random names older writers used go at the first locked write (profile tests).
TEST(FilesTest, LeftoverTemporaryGoesWithTheNextWrite)
{
    TempDir dir;
    const std::string path = dir.file("basemsg.txt");
    EXPECT_EQ(TemporaryPathFor(path), dir.file(".basemsg.txt.tmp"));
    WriteBytes(dir.file(".basemsg.txt.tmp"), std::string(5000, 'h')); // as a killed writer leaves it
    ASSERT_TRUE(WriteFileAtomic(path, "text"));
    EXPECT_EQ(ReadFileBytes(path), "text");
    EXPECT_FALSE(fs::exists(dir.path() / ".basemsg.txt.tmp"));

}

// Something planted under the temporary name (a symbolic link, a hard link to a file
// elsewhere, another user's file) is never written through: the name is removed and a
// file of our own made in its place. The planted file keeps its bytes and its owner.
TEST(FilesTest, PlantedTemporaryIsNeverWrittenThrough)
{
    struct Case {
        const char* name;
        std::function<void(const fs::path& victim, const fs::path& temp)> plant;
    };
    const Case cases[] = {
        {"symbolic link", [](const fs::path& victim, const fs::path& temp) { fs::create_symlink(victim, temp); }},
        {"hard link", [](const fs::path& victim, const fs::path& temp) { fs::create_hard_link(victim, temp); }},
        {"another user's file",
         [](const fs::path&, const fs::path& temp) {
             WriteBytes(temp.string(), "theirs");
             if (geteuid() == 0)
                 EXPECT_EQ(chown(temp.c_str(), 65534, 65534), 0);
             else
                 chmod(temp.c_str(), 0); // unopenable for us, as theirs would be
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        fs::create_directory(dir.path() / "bmp");
        const fs::path victim = dir.path() / "victim";
        WriteBytes(victim.string(), "victim");
        struct stat before {};
        ASSERT_EQ(stat(victim.c_str(), &before), 0);
        c.plant(victim, dir.path() / "bmp/.persons.txt.tmp");

        ASSERT_TRUE(WriteFileAtomic(dir.file("bmp/persons.txt"), "index"));
        EXPECT_EQ(ReadFileBytes(dir.file("bmp/persons.txt")), "index");
        EXPECT_EQ(ReadFileBytes(victim.string()), "victim");
        struct stat after {};
        ASSERT_EQ(stat(victim.c_str(), &after), 0);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_FALSE(fs::exists(fs::symlink_status(dir.path() / "bmp/.persons.txt.tmp")));
    }
}

// Two writers of one file at the same moment take turns on the temporary file: each
// version read is whole.
TEST(FilesTest, ConcurrentWritersOfOneFileTakeTurns)
{
    TempDir dir;
    const std::string path = dir.file("image.bmp");
    const auto writer = [&](char c) {
        return [&path, c] {
            for (int i = 0; i < 200; ++i)
                ASSERT_TRUE(WriteFileAtomic(path, std::string(20000 + i, c)));
        };
    };
    std::thread a(writer('a'));
    std::thread b(writer('b'));
    for (int i = 0; i < 200; ++i) {
        const auto bytes = ReadFileBytes(path);
        if (bytes && !bytes->empty()) {
            ASSERT_EQ(bytes->find_first_not_of((*bytes)[0]), std::string::npos);
        }
    }
    a.join();
    b.join();
    EXPECT_FALSE(fs::exists(dir.path() / ".image.bmp.tmp"));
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
    EXPECT_EQ(ReadWholeFileNative(inside / "Config.dat").bytes.view(), "hash");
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
