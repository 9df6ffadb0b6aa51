// --station and --default-station, and entering, creating or refusing the folder they name.
#include "platform/files.h"
#include "common/station/station_dir.h"
#include "temp_dir.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Checks how the command line becomes a folder choice or an error, then what entering that folder
// does to the disk and to the process's current directory. The folder tests share a fixture with a
// scratch directory and a data folder of start files. EnterStationFolder returns an empty string
// on success and a message otherwise. As the current directory belongs to the whole process, the
// fixture saves it before each test and puts it back afterwards.
TEST(StationArguments, CommandLines)
{
    // An error row also expects enter to be false and the folder empty; the first row, without
    // arguments, is neither an entry nor an error.
    const struct {
        QStringList arguments;
        const char* xdgDataHome;
        const char* home;
        bool enter;
        fs::path folder;
        bool error;
    } cases[] = {
        {{}, nullptr, "/home/op", false, {}, false},
        {{"--station", "desk 1"}, nullptr, nullptr, true, "desk 1", false},
        {{"--station=/srv/desk"}, nullptr, nullptr, true, "/srv/desk", false},
        {{"--default-station"}, "/data", "/home/op", true, "/data/idcard-suite", false},
        // A relative XDG_DATA_HOME is not valid and is ignored.
        {{"--default-station"}, "data", "/home/op", true, "/home/op/.local/share/idcard-suite", false},
        {{"--default-station"}, "", "", false, {}, true},
        {{"--station"}, nullptr, nullptr, false, {}, true},
        {{"--station="}, nullptr, nullptr, false, {}, true},
        {{"--station", "a", "--station", "b"}, nullptr, nullptr, false, {}, true},
        {{"--station", "a", "--default-station"}, nullptr, "/home/op", false, {}, true},
        {{"desk"}, nullptr, nullptr, false, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const StationArguments parsed = ParseStationArguments(c.arguments, c.xdgDataHome, c.home);
        EXPECT_EQ(parsed.enter, c.enter);
        EXPECT_EQ(parsed.folder, c.folder);
        EXPECT_EQ(!parsed.error.isEmpty(), c.error);
    }
}

class StationFolderTest : public ::testing::Test {
protected:
    // The start directory is saved before a test can enter another. Each file holds "our " and its
    // own name, so a copy can be matched to its source.
    void SetUp() override
    {
        m_start = fs::current_path();
        fs::create_directory(m_data);
        for (const char* name : kStationStartFiles)
            WriteFileAtomic((m_data / name).string(), std::string("our ") + name);
    }
    // Runs after a failed ASSERT too, and before m_scratch is destroyed, so the process has left
    // the scratch folder by then.
    void TearDown() override { fs::current_path(m_start); }

    // Every path under the scratch folder, to show that nothing else was written.
    std::set<fs::path> Contents() const
    {
        // Holds paths only: a file added or removed shows up, one rewritten in place does not.
        std::set<fs::path> all;
        for (const auto& entry : fs::recursive_directory_iterator(m_scratch.path()))
            all.insert(entry.path());
        return all;
    }

    TempDir m_scratch;
    // Initialised from m_scratch, so it must stay declared after it.
    fs::path m_data = m_scratch.path() / "data";
    fs::path m_start;
};

TEST_F(StationFolderTest, NewFolderIsMadeWithItsParentsPicturesHelpAndPassword)
{
    const fs::path folder = m_scratch.path() / "sites" / "front desk";
    ASSERT_EQ(EnterStationFolder(folder, m_data), QString());
    EXPECT_EQ(fs::current_path(), folder);
    for (const char* name : kStationStartFiles)
        EXPECT_EQ(ReadFileBytes((folder / name).string()), std::string("our ") + name) << name;
    EXPECT_EQ(ReadFileBytes((folder / "Config.dat").string()), std::string());
    // Nothing but the folder appeared beside it (no half-filled hidden folder).
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.parent_path()), fs::directory_iterator()), 1);
}

TEST_F(StationFolderTest, ExistingFolderIsEnteredAsItIs)
{
    const fs::path folder = m_scratch.path() / "desk";
    fs::create_directory(folder);
    WriteFileAtomic((folder / "Vossa.ini").string(), "[Display]\r\n");
    // The trailing slash makes the path's filename() empty; the folder entered must still be the
    // plain one.
    ASSERT_EQ(EnterStationFolder(folder.string() + "/", m_data), QString());
    EXPECT_EQ(fs::current_path(), folder);
    EXPECT_FALSE(fs::exists(folder / "bg.bmp"));
    EXPECT_FALSE(fs::exists(folder / "Config.dat"));
}

TEST_F(StationFolderTest, UnusableFolderIsAMessageAndNothingIsWritten)
{
    const fs::path file = m_scratch.path() / "a-file";
    WriteFileAtomic(file.string(), "x");
    const fs::path emptyData = m_scratch.path() / "empty-data";
    fs::create_directory(emptyData);
    // Taken after all preparation, so every case below is compared with the same state.
    const std::set<fs::path> before = Contents();

    const struct {
        fs::path folder;
        fs::path data;
        const char* message;
    } cases[] = {
        {file, m_data, "不是目录"},
        {file / "desk", m_data, "无法创建工作目录"},
        // The pictures are missing: neither the folder nor its new parents are left.
        {m_scratch.path() / "new" / "desk", emptyData, "缺少"},
        {m_scratch.path() / "\xF0\x9F\x98\x80", m_data, "GBK"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder.string());
        const QString message = EnterStationFolder(c.folder, c.data);
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.message))) << message.toStdString();
        // The message must name the last path component, "desk" for the second case.
        EXPECT_TRUE(message.contains(QString::fromStdString(c.folder.filename().string())));
        EXPECT_EQ(fs::current_path(), m_start);
        EXPECT_EQ(Contents(), before);
    }
}

// Root may write anywhere: only another user meets a folder it may not write. As root, the
// test runs itself again as the user nobody, in a process of its own, and passes with it.
int RunThisTestAsNobody()
{
    constexpr uid_t kNobody = 65534;
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    // The path and arguments are built before fork, leaving the child only system calls to make
    // before exec.
    std::string self = fs::read_symlink("/proc/self/exe").string();
    std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    char* const argv[] = {self.data(), filter.data(), nullptr};
    const pid_t child = fork();
    if (child == 0) {
        // The user ID goes last: once root is given up, the groups could no longer be changed. The
        // inherited directory may be closed to nobody, hence "/".
        if (chdir("/") != 0 || setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)
            _exit(126);
        execv(self.c_str(), argv);
        // _exit skips the exit handlers and stdio buffers copied from the parent.
        _exit(127);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child)
        return -1;
    // A child ended by a signal gives -1, which the caller's comparison with 0 also fails.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(StationFolderTest, FolderWithoutWriteAccessIsRefused)
{
    // The re-run has a non-zero effective user ID, so it takes the path below instead of forking
    // again.
    if (geteuid() == 0) {
        EXPECT_EQ(RunThisTestAsNobody(), 0) << "the test as the user nobody";
        return;
    }
    const fs::path locked = m_scratch.path() / "locked";
    fs::create_directory(locked);
    // Read and execute still let the owner list and enter the folder, so only the missing write
    // permission can cause the refusal, and Contents() can still walk it.
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    const std::set<fs::path> before = Contents();

    EXPECT_TRUE(EnterStationFolder(locked, m_data).contains(QStringLiteral("不可写")));
    EXPECT_TRUE(EnterStationFolder(locked / "desk", m_data).contains(QStringLiteral("无法创建工作目录")));
    EXPECT_EQ(Contents(), before);
    fs::permissions(locked, fs::perms::owner_all);
}

} // namespace
