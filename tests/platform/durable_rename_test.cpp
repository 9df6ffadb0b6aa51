// Replacements that outlive a power cut: the file synced, renamed, its folder synced, in
// that order, for plain and profile writes and for folders; a failed step stops there.
#include "platform/durable_rename.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "rename_log.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>

namespace {

namespace fs = std::filesystem;

// The log names synced files and folders by their resolved path but renames by the path as given,
// so only sync lines are compared through this.
std::string Canonical(const fs::path& path) { return fs::weakly_canonical(path).string(); }

TEST(DurableRenameTest, EveryReplacementSyncsTheFileRenamesItAndSyncsTheFolder)
{
    TempDir dir;
    const std::string folder = Canonical(dir.path());
    // Set up before the writes, so all their steps are recorded.
    RenameLog log;
    ASSERT_TRUE(WriteFileAtomic(dir.file("a.txt"), "new"));
    ASSERT_TRUE(WriteFileAtomic(dir.file("a.txt"), "replaced"));
    ASSERT_TRUE(WritePrivateProfileString("S", "k", "v", dir.file("b.ini").c_str()));
    const std::vector<std::string> expected = {
        "sync " + folder + "/.a.txt.tmp", "rename " + dir.file(".a.txt.tmp") + " " + dir.file("a.txt"),
        "sync folder " + folder};
    // Three writes of three steps each; the first write's steps are compared in full, the others
    // by this count and by the names replaced.
    ASSERT_EQ(RenameLog::Steps().size(), 9u);
    EXPECT_EQ(std::vector(RenameLog::Steps().begin(), RenameLog::Steps().begin() + 3), expected);
    EXPECT_EQ(RenameLog::Replaced(), (std::vector<std::string>{"a.txt", "a.txt", "b.ini"}));
    EXPECT_EQ(ReadFileBytes(dir.file("a.txt")), "replaced");
}

// Source and target have different parents here, and the one synced is the target's, where the new
// name appears.
TEST(DurableRenameTest, AFolderIsSyncedRenamedAndItsParentSynced)
{
    TempDir dir;
    fs::create_directory(dir.path() / "partial");
    fs::create_directory(dir.path() / "parent");
    RenameLog log;
    EXPECT_EQ(DurableRename(dir.path() / "partial", dir.path() / "parent" / "whole"), RenameResult::Done);
    EXPECT_EQ(RenameLog::Steps(), (std::vector<std::string>{"sync " + Canonical(dir.path() / "partial"),
                                                            "rename " + dir.file("partial") + " " +
                                                                (dir.path() / "parent" / "whole").string(),
                                                            "sync folder " + Canonical(dir.path() / "parent")}));
    EXPECT_TRUE(fs::is_directory(dir.path() / "parent" / "whole"));
}

// Calls of which the one named fails with EIO.
enum class Failing { SyncFile, Rename, SyncFolder };
// A global because the calls below are plain function pointers, and a lambda that captures cannot
// become one.
Failing g_failing;
// The result argument is evaluated before the call, so a real fsync runs even when failure is
// reported.
int FailWith(bool fail, int result)
{
    if (!fail)
        return result;
    errno = EIO;
    return -1;
}
// The rename chooses before calling: passed as an argument like the syncs, it would already have
// moved the file when the failure is reported.
constexpr DurableRenameCalls kFailingCalls{
    [](int fd) { return FailWith(g_failing == Failing::SyncFile, fsync(fd)); },
    [](const char* from, const char* to) { return g_failing == Failing::Rename ? FailWith(true, 0) : std::rename(from, to); },
    [](int fd) { return FailWith(g_failing == Failing::SyncFolder, fsync(fd)); },
};

TEST(DurableRenameTest, AFailedStepStopsThere)
{
    struct Case {
        Failing failing;
        RenameResult result;
        const char* left;   // what the name holds afterwards
        bool replaced;      // what a replacement of the file answers
    };
    const Case cases[] = {
        {Failing::SyncFile, RenameResult::NotRenamed, "old", false},
        {Failing::Rename, RenameResult::NotRenamed, "old", false},
        // In place, but perhaps not after a power cut: the writer's other steps stand.
        {Failing::SyncFolder, RenameResult::NotDurable, "new", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.failing));
        TempDir dir;
        // One target for the direct rename and one for the file write, both made with the real
        // calls before the failing ones go in.
        for (const char* name : {"renamed", "replaced"})
            ASSERT_TRUE(WriteFileAtomic(dir.file(name), "old"));
        ASSERT_TRUE(WriteFileAtomic(dir.file("new"), "new"));
        g_failing = c.failing;
        const DurableRenameCalls* previous = SwapDurableRenameCalls(&kFailingCalls);
        const RenameResult result = DurableRename(dir.path() / "new", dir.path() / "renamed");
        // Saved at once, because the write that follows can change errno.
        const int renameError = errno;
        const bool replaced = WriteFileAtomic(dir.file("replaced"), "new");
        // Restored before the checks, so reading the results and later tests use the previous
        // calls.
        SwapDurableRenameCalls(previous);
        EXPECT_EQ(result, c.result);
        // After a failed folder sync the rename has taken place, so the error is checked only for
        // the two earlier steps.
        if (result == RenameResult::NotRenamed) {
            EXPECT_EQ(renameError, EIO);
        }
        EXPECT_EQ(ReadFileBytes(dir.file("renamed")), c.left);
        EXPECT_EQ(replaced, c.replaced);
        EXPECT_EQ(ReadFileBytes(dir.file("replaced")), c.left);
        EXPECT_FALSE(FileExists(dir.file(".replaced.tmp"))) << "no temporary file left";
    }
}

} // namespace
