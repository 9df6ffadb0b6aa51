// Opening (or creating) a lock file and taking its flock.
#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Opens an existing lock file, read-write where we may (network file systems take an
// exclusive flock only on a descriptor open for writing), else read-only.
int OpenExisting(const char* path)
{
    const int fd = open(path, O_RDWR | O_CLOEXEC);
    if (fd >= 0 || (errno != EACCES && errno != EROFS))
        return fd;
    return open(path, O_RDONLY | O_CLOEXEC);
}

int OpenOrCreate(const char* path, const struct stat* like)
{
    for (int attempt = 0; attempt < 10; ++attempt) {
        const int fd = OpenExisting(path);
        if (fd >= 0 || errno != ENOENT)
            return fd;
        const int created = open(path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (created < 0 && errno == EEXIST)
            continue; // made by another holder meanwhile: open theirs
        if (created >= 0 && like) {
            // Best effort: a group we are not in stays ours.
            [[maybe_unused]] const int ignored = fchown(created, static_cast<uid_t>(-1), like->st_gid);
            fchmod(created, like->st_mode & 0666);
        }
        return created;
    }
    return -1;
}

} // namespace

FileLock::FileLock(const std::string& lockPath, Wait wait, const struct stat* like)
{
    m_fd = OpenOrCreate(lockPath.c_str(), like);
    if (m_fd < 0)
        return;
    int rc;
    do {
        rc = flock(m_fd, LOCK_EX | (wait == Wait::No ? LOCK_NB : 0));
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        m_busy = errno == EWOULDBLOCK;
        close(m_fd);
        m_fd = -1;
    }
}

FileLock::~FileLock()
{
    if (m_fd >= 0)
        close(m_fd);
}
