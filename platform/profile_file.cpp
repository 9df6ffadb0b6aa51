// Locked, atomic replacement of profile files.
#include "profile_file.h"

#include "files.h"
#include "gbk.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Holds an exclusive flock on the lock file for its lifetime.
class LockFileGuard {
public:
    explicit LockFileGuard(const std::string& lockPath)
    {
        m_fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (m_fd < 0)
            return;
        int rc;
        do {
            rc = flock(m_fd, LOCK_EX);
        } while (rc != 0 && errno == EINTR);
        if (rc != 0) {
            close(m_fd);
            m_fd = -1;
        }
    }
    ~LockFileGuard()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    LockFileGuard(const LockFileGuard&) = delete;
    LockFileGuard& operator=(const LockFileGuard&) = delete;
    bool locked() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

enum class ReadState { Read, Missing, Failed };

// Reads the whole file, telling a missing file from one that cannot be read.
ReadState ReadWhole(const std::string& path, std::string& bytes)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? ReadState::Missing : ReadState::Failed;
    char chunk[65536];
    ssize_t n;
    while ((n = read(fd, chunk, sizeof chunk)) != 0) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            close(fd);
            return ReadState::Failed;
        }
        bytes.append(chunk, static_cast<size_t>(n));
    }
    close(fd);
    return ReadState::Read;
}

} // namespace

std::optional<std::string> ReadProfileFile(const char* file)
{
    std::string bytes;
    if (!file || ReadWhole(PathFromGbk(file).string(), bytes) != ReadState::Read)
        return std::nullopt;
    return bytes;
}

bool UpdateProfileFile(const char* file, const ProfileEdit& edit)
{
    if (!file || !*file)
        return false;
    const std::string path = PathFromGbk(file).string();
    const LockFileGuard lock(path + ".lock");
    if (!lock.locked())
        return false;
    std::string bytes;
    const ReadState state = ReadWhole(path, bytes);
    if (state == ReadState::Failed)
        return false;
    const std::optional<std::string> edited = edit(bytes);
    if (!edited)
        return false;
    if (state == ReadState::Read && *edited == bytes)
        return true;
    return WriteFileAtomic(file, *edited);
}
