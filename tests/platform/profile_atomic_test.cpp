// Profile writes across processes: concurrent writers both land, a reader never sees
// half a file, and a writer killed mid-write leaves a whole file and no stuck lock.
#include "platform/files.h"
#include "platform/profile.h"
#include "platform/profile_file.h"
#include "profile_file_helpers.h"
#include "old_leftover.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <vector>

namespace {

// Runs body in a child process; the child never returns into the test runner.
pid_t Spawn(const std::function<void()>& body)
{
    const pid_t pid = fork();
    if (pid == 0) {
        body();
        _exit(0);
    }
    return pid;
}

int WaitExit(pid_t pid)
{
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A file whose every complete version ends with the marker line, with a big value
// before it so a write takes a while.
std::string BigValue(int round) { return std::string(100000 + (round % 2) * 50000, static_cast<char>('a' + round % 26)); }

std::vector<std::string> HiddenFiles(const TempDir& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        if (entry.path().filename().string()[0] == '.')
            names.push_back(entry.path().filename().string());
    return names;
}

bool IsWholeVersion(const std::string& bytes)
{
    const std::string head = "[s]\r\nv=";
    const std::string tail = "\r\nend=1\r\n";
    if (bytes.size() < head.size() + tail.size() || bytes.compare(0, head.size(), head) != 0 ||
        bytes.compare(bytes.size() - tail.size(), tail.size(), tail) != 0)
        return false;
    const std::string value = bytes.substr(head.size(), bytes.size() - head.size() - tail.size());
    return (value.size() == 100000 || value.size() == 150000) &&
           value.find_first_not_of(value[0]) == std::string::npos;
}

TEST(ProfileProcessTest, TwoWritersBothLand)
{
    TempDir dir;
    const std::string path = dir.file("shared.ini");
    const auto writer = [&](char prefix) {
        return [&path, prefix] {
            for (int i = 0; i < 60; ++i) {
                const std::string key = prefix + std::to_string(i);
                const std::string section = i % 3 == 0 ? std::string(1, prefix) : "common";
                if (!WritePrivateProfileString(section.c_str(), key.c_str(), "x", path.c_str()))
                    _exit(1);
            }
        };
    };
    const pid_t first = Spawn(writer('a'));
    const pid_t second = Spawn(writer('b'));
    ASSERT_EQ(WaitExit(first), 0);
    ASSERT_EQ(WaitExit(second), 0);

    for (char prefix : {'a', 'b'}) {
        for (int i = 0; i < 60; ++i) {
            const std::string key = prefix + std::to_string(i);
            const std::string section = i % 3 == 0 ? std::string(1, prefix) : "common";
            char value[4];
            EXPECT_EQ(GetPrivateProfileString(section.c_str(), key.c_str(), "", value, sizeof value, path.c_str()), 1u)
                << key;
        }
    }
}

TEST(ProfileProcessTest, ReaderNeverSeesHalfAFile)
{
    TempDir dir;
    const std::string path = dir.file("big.ini");
    ASSERT_TRUE(WritePrivateProfileBatch(path.c_str(), {{"s", "v", BigValue(0)}, {"s", "end", "1"}}));
    const pid_t writer = Spawn([&] {
        for (int round = 1; round < 25; ++round)
            WritePrivateProfileString("s", "v", BigValue(round).c_str(), path.c_str());
    });
    int reads = 0;
    int status = 0;
    while (waitpid(writer, &status, WNOHANG) == 0) {
        ASSERT_TRUE(IsWholeVersion(ReadBytes(path))) << "after " << reads << " reads";
        ++reads;
    }
    EXPECT_TRUE(IsWholeVersion(ReadBytes(path)));
}

TEST(ProfileProcessTest, KilledWriterLeavesWholeFileAndFreesLock)
{
    TempDir dir;
    const std::string path = dir.file("killed.ini");
    ASSERT_TRUE(WritePrivateProfileBatch(path.c_str(), {{"s", "v", BigValue(0)}, {"s", "end", "1"}}));
    for (int completed : {1, 2, 5}) {
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t writer = Spawn([&] {
            close(ready[0]);
            for (int round = 1;; ++round) {
                WritePrivateProfileString("s", "v", BigValue(round).c_str(), path.c_str());
                if (round == completed)
                    (void)!write(ready[1], "x", 1);
            }
        });
        close(ready[1]);
        char byte;
        ASSERT_EQ(read(ready[0], &byte, 1), 1);
        close(ready[0]);
        kill(writer, SIGKILL); // somewhere inside the next write
        waitpid(writer, nullptr, 0);

        EXPECT_TRUE(IsWholeVersion(ReadBytes(path)));
        EXPECT_TRUE(WritePrivateProfileString("s", "v", "a", path.c_str())) << "the lock died with its holder";
        EXPECT_EQ(HiddenFiles(dir), std::vector<std::string>()) << "the killed writer's temporary file went";
        EXPECT_EQ(ReadBytes(path), "[s]\r\nv=a\r\nend=1\r\n");
        EXPECT_FALSE(IsWholeVersion("[s]\r\nv=a\r\nend=1\r\n")) << "the check can fail";
        ASSERT_TRUE(WritePrivateProfileString("s", "v", BigValue(0).c_str(), path.c_str()));
    }
}

// Temporary files that older writers left under random names go at the first locked
// write of their file, and only those: the user's own hidden files stay, whatever they
// are called, and so does a random-named file that something is using or that is newer
// than the sweep.
TEST(ProfileProcessTest, OnlyOldWritersLeftoversGoAtTheFirstLockedWrite)
{
    TempDir dir;
    const std::string path = dir.file("persons.txt");
    MakeOldLeftover(dir.file(".persons.txt.Ab3xYz"));
    MakeOldLeftover(dir.file(".persons.txt.000000"));
    // The user's: made by cp (0644), named in a leftover's shape or not.
    for (const char* name : {".persons.txt.backup", ".persons.txt.2024ok", ".blacklist.txt.backup", ".persons.txt.keep"})
        MakeOldLeftover(dir.file(name), 0644);
    MakeOldLeftover(dir.file(".persons.txt.Keep01"), 0600);
    std::filesystem::create_hard_link(dir.file(".persons.txt.Keep01"), dir.file("linked-copy"));
    MakeOldLeftover(dir.file(".persons.txt.InUse1"));
    const int user = open(dir.file(".persons.txt.InUse1").c_str(), O_RDONLY);
    ASSERT_EQ(flock(user, LOCK_EX), 0);
    WriteBytes(dir.file(".persons.txt.Fresh1"), "being written now");
    chmod(dir.file(".persons.txt.Fresh1").c_str(), 0600);
    const timeval later[2] = {{time(nullptr) + 60, 0}, {time(nullptr) + 60, 0}};
    utimes(dir.file(".persons.txt.Fresh1").c_str(), later);

    ASSERT_TRUE(WritePrivateProfileString("Summary", "counter", "00001", path.c_str()));
    close(user);
    EXPECT_EQ(ReadBytes(path), "[Summary]\r\ncounter=00001\r\n");
    auto hidden = HiddenFiles(dir);
    std::sort(hidden.begin(), hidden.end());
    EXPECT_EQ(hidden, (std::vector<std::string>{".blacklist.txt.backup", ".persons.txt.2024ok", ".persons.txt.Fresh1",
                                                ".persons.txt.InUse1", ".persons.txt.Keep01", ".persons.txt.backup",
                                                ".persons.txt.keep"}));
}

// A lock file is made with the data file's group and mode, so everyone who may write the
// file may take its lock; and one we may only read still serves (flock needs no write
// access), so a lock file another user made (0644, theirs) does not lock us out. As root
// the write runs as another user; otherwise a lock file of mode 0444 stands for theirs.
TEST(ProfileProcessTest, LockFileServesEveryUserWhoMayWriteTheFile)
{
    TempDir dir;
    chmod(dir.path().c_str(), 0777);
    const std::string path = dir.file("blacklist.txt");
    WriteBytes(path, "[BlackList]\r\n");
    chmod(path.c_str(), 0666);
    const mode_t previousMask = umask(022);
    ASSERT_TRUE(WritePrivateProfileString("BlackList", "110101199001011234", "a", path.c_str()));
    umask(previousMask);
    struct stat data {};
    struct stat lock {};
    ASSERT_EQ(stat(path.c_str(), &data), 0);
    ASSERT_EQ(stat((path + ".lock").c_str(), &lock), 0);
    EXPECT_EQ(lock.st_mode & 07777, 0666u);
    EXPECT_EQ(lock.st_gid, data.st_gid);

    chmod((path + ".lock").c_str(), 0444);
    const pid_t other = Spawn([&] {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(3);
        _exit(WritePrivateProfileString("BlackList", "110101198502027777", "b", path.c_str()) ? 0 : 1);
    });
    EXPECT_EQ(WaitExit(other), 0);
    EXPECT_EQ(ReadBytes(path), "[BlackList]\r\n110101199001011234=a\r\n110101198502027777=b\r\n");
}

// Another program rewriting the file in place between our read and our replacement (a
// restore with cp) is not overwritten with an edit of what it replaced: the file is read
// and edited again.
TEST(ProfileProcessTest, InPlaceRewriteDuringAnUpdateIsReadAgain)
{
    TempDir dir;
    const std::string path = dir.file("blacklist.txt");
    WriteBytes(path, "[BlackList]\r\nold=1\r\n");
    std::vector<std::string> seen;
    ASSERT_TRUE(UpdateProfileFile(path.c_str(), [&](std::string_view bytes) -> std::optional<std::string> {
        seen.emplace_back(bytes);
        if (seen.size() == 1) {
            const int fd = open(path.c_str(), O_WRONLY | O_TRUNC);
            const std::string restored = "[BlackList]\r\nrestored=1\r\n";
            EXPECT_EQ(write(fd, restored.data(), restored.size()), static_cast<ssize_t>(restored.size()));
            close(fd);
        }
        return std::string(bytes) + "added=1\r\n";
    }));
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_EQ(ReadBytes(path), "[BlackList]\r\nrestored=1\r\nadded=1\r\n");
}

// A read-only file is refused and stays as it was; a link is followed, the target replaced
// in its folder under the lock beside it, the link kept.
TEST(ProfileProcessTest, ReadOnlyRefusedLinkFollowed)
{
    TempDir dir;
    const std::string readOnly = dir.file("Vossa.ini");
    WriteBytes(readOnly, "[Save]\r\nAutoSave=0\r\n");
    chmod(readOnly.c_str(), 0444);
    EXPECT_FALSE(WritePrivateProfileString("Save", "AutoSave", "1", readOnly.c_str()));
    EXPECT_EQ(ReadBytes(readOnly), "[Save]\r\nAutoSave=0\r\n");

    std::filesystem::create_directory(dir.path() / "shared");
    std::filesystem::create_directory(dir.path() / "site");
    WriteBytes(dir.file("shared/blacklist.txt"), "[BlackList]\r\n");
    std::filesystem::create_symlink("../shared/blacklist.txt", dir.path() / "site/blacklist.txt");
    ASSERT_TRUE(WritePrivateProfileString("BlackList", "910102195008080136", "x", dir.file("site/blacklist.txt").c_str()));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "site/blacklist.txt"));
    EXPECT_EQ(ReadBytes(dir.file("shared/blacklist.txt")), "[BlackList]\r\n910102195008080136=x\r\n");
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "shared/blacklist.txt.lock"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "site/blacklist.txt.lock"));
}

} // namespace
