// An administrator restores persons.txt with cp while the programs run: the file is cut
// to nothing and written again in place, over and over. Queries, page turns, profile
// reads and the station's archiving go on meanwhile in processes of their own; none of
// them may die (a reader that mapped the file died of a bus error), whatever they read.
#include "common/files/archive.h"
#include "platform/files.h"
#include "settings_archive.h"
#include "query_fixture.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>

namespace {

using Clock = std::chrono::steady_clock;

// Runs body repeatedly in a child process until the deadline; the child never returns
// into the test runner.
pid_t SpawnUntil(Clock::time_point deadline, const std::function<void()>& body)
{
    const pid_t pid = fork();
    if (pid == 0) {
        while (Clock::now() < deadline)
            body();
        _exit(0);
    }
    return pid;
}

// What cp does to an existing file: truncate it, then write the new bytes in blocks.
void RewriteInPlace(const std::string& path, const std::string& bytes)
{
    const int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CREAT, 0644);
    for (size_t at = 0; fd >= 0 && at < bytes.size(); at += 128 * 1024)
        (void)!write(fd, bytes.data() + at, std::min<size_t>(128 * 1024, bytes.size() - at));
    if (fd >= 0)
        close(fd);
}

std::string NumberedArchive(int count)
{
    ArchiveText text(count);
    for (int n = 1; n <= count; ++n)
        text.Card(n, NumberedCard(n));
    TempDir dir;
    text.WriteTo(dir.file("persons.txt"));
    return ReadFileBytes(dir.file("persons.txt")).value_or("");
}

class ArchiveRewrite : public ArchiveQueryTest {};

} // namespace

TEST_F(ArchiveRewrite, ReadersSurviveTheFileRewrittenInPlace)
{
    const std::string path = m_dir.file("persons.txt");
    const std::string large = NumberedArchive(6000); // 3.5 MB
    const std::string small = NumberedArchive(2500);
    ASSERT_GT(small.size(), size_t{1} << 20);
    ASSERT_TRUE(WriteFileAtomic(path, large));
    ASSERT_TRUE(WriteFileAtomic(m_dir.file("basemsg.txt"), CardBlock(NumberedCard(7))));
    ASSERT_TRUE(WriteFileAtomic(m_dir.file("image.bmp"), std::string(38454, 'p')));
    SetMaxCount(6000);

    const auto deadline = Clock::now() + std::chrono::seconds(3);
    int round = 0;
    const pid_t children[] = {
        SpawnUntil(deadline, [&] { RewriteInPlace(path, ++round % 2 ? small : large); }),
        SpawnUntil(deadline,
                   [&] {
                       m_query.RunQuery(m_criteria);
                       m_query.ShowNextPage();
                       m_query.ShowPreviousPage();
                   }),
        SpawnUntil(deadline, [&] { GetPrivateProfileInt("00042", "TimeStamp", 0, path.c_str()); }),
        SpawnUntil(deadline, [&] { ArchiveLastRead(SettingsArchive()); }),
    };
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "a process died of signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    }
}
