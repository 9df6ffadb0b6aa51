// Profile writes across processes: concurrent writers both land, a reader never sees
// half a file, and a writer killed mid-write leaves a whole file and no stuck lock.
#include "files.h"
#include "profile.h"
#include "profile_file.h"
#include "profile_file_helpers.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <signal.h>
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

    const ProfileSnapshot snapshot = ProfileSnapshot::Load(path.c_str());
    for (char prefix : {'a', 'b'}) {
        for (int i = 0; i < 60; ++i) {
            const std::string key = prefix + std::to_string(i);
            const std::string section = i % 3 == 0 ? std::string(1, prefix) : "common";
            char value[4];
            EXPECT_EQ(snapshot.GetString(section.c_str(), key.c_str(), "", value, sizeof value), 1u) << key;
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
// write of their file; other hidden files stay.
TEST(ProfileProcessTest, OldTemporariesGoAtTheFirstLockedWrite)
{
    TempDir dir;
    const std::string path = dir.file("persons.txt");
    for (const char* name : {".persons.txt.Ab3xYz", ".persons.txt.000000", ".persons.txt.keep", ".other.txt.Ab3xYz"})
        WriteBytes(dir.file(name), "left");
    ASSERT_TRUE(WritePrivateProfileString("Summary", "counter", "00001", path.c_str()));
    EXPECT_EQ(ReadBytes(path), "[Summary]\r\ncounter=00001\r\n");
    auto hidden = HiddenFiles(dir);
    std::sort(hidden.begin(), hidden.end());
    EXPECT_EQ(hidden, (std::vector<std::string>{".other.txt.Ab3xYz", ".persons.txt.keep"}));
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
