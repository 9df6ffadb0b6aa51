// Locked, atomic replacement of profile files.
#include "profile_file.h"

#include "files.h"
#include "gbk.h"
#include "large_buffer.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <set>

namespace {

// Holds an exclusive flock on the lock file for its lifetime. The kernel drops the lock
// when the holder dies, so a killed writer never blocks the next one.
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

// Files below this size are copied rather than mapped. Settings, blacklist and reader
// files are small and may be edited by hand with a tool that rewrites them in place;
// a mapped file cut short under a reader would crash it. Only the archive is large, and
// only our own writers, which replace by rename, ever change it.
constexpr size_t kMapThreshold = 1 << 20;

// Older writers left their temporary files under random names, which our fixed name
// never reuses. The first write of a file in a process looks for them once (a scan of the
// folder, too slow to repeat at every write of a large archive).
void RemoveOldTemporariesOnce(const std::string& target)
{
    static std::mutex lock;
    static std::set<std::string> swept;
    std::lock_guard guard(lock);
    if (swept.insert(target).second)
        RemoveOldTemporaries(target);
}

} // namespace

MappedProfileFile::MappedProfileFile(const char* file)
{
    if (!file)
        return;
    const int fd = open(PathFromGbk(file).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        m_state = errno == ENOENT ? FileContents::State::Missing : FileContents::State::Failed;
        return;
    }
    struct stat info {};
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && static_cast<size_t>(info.st_size) >= kMapThreshold) {
        const auto size = static_cast<size_t>(info.st_size);
        void* map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (map != MAP_FAILED) {
            m_map = map;
            m_bytes = std::string_view(static_cast<const char*>(map), size);
            m_state = FileContents::State::Read;
        } else {
            m_state = FileContents::State::Failed;
        }
    } else {
        FileContents contents = ReadWholeFile(file);
        m_state = contents.state;
        m_copy = std::move(contents.bytes);
        m_bytes = m_copy;
    }
    close(fd);
}

MappedProfileFile::~MappedProfileFile()
{
    if (m_map)
        munmap(m_map, m_bytes.size());
}

std::string CopyProfileBytes(std::string_view bytes, size_t growth)
{
    std::string copy;
    ReserveLargeBuffer(copy, bytes.size() + growth);
    copy.assign(bytes);
    return copy;
}

bool UpdateProfileFile(const char* file, const ProfileEdit& edit)
{
    if (!file || !*file)
        return false;
    // A link is followed, so every writer of a file shared through links takes the lock
    // beside the file itself.
    const std::string target = WriteTargetPath(file);
    const LockFileGuard lock(PathFromGbk(target).string() + ".lock");
    if (!lock.locked())
        return false;
    RemoveOldTemporariesOnce(target);
    const MappedProfileFile current(file);
    if (current.state() == FileContents::State::Failed)
        return false;
    const std::optional<std::string> edited = edit(current.bytes());
    if (!edited)
        return false;
    if (current.state() == FileContents::State::Read && *edited == current.bytes())
        return true;
    return WriteFileAtomic(target, *edited);
}
