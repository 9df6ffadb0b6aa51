// Locked, atomic replacement of profile files.
#include "profile_file.h"

#include "files.h"
#include "gbk.h"
#include "large_buffer.h"

#include <fcntl.h>
#include <sys/file.h>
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

// True when the pieces hold exactly these bytes; pieces that are views of the same
// bytes at the same place are not compared again.
bool PiecesEqual(const FilePieces& pieces, std::string_view bytes)
{
    size_t at = 0;
    for (const std::string_view piece : pieces) {
        if (piece.size() > bytes.size() - at)
            return false;
        if (piece.data() != bytes.data() + at && piece != bytes.substr(at, piece.size()))
            return false;
        at += piece.size();
    }
    return at == bytes.size();
}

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

std::string CopyProfileBytes(std::string_view bytes, size_t growth)
{
    std::string copy;
    ReserveLargeBuffer(copy, bytes.size() + growth);
    copy.assign(bytes);
    return copy;
}

bool UpdateProfileFilePieces(const char* file, const ProfilePiecesEdit& edit)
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
    const FileContents current = ReadWholeFile(file);
    if (current.state == FileContents::State::Failed)
        return false;
    const std::optional<FilePieces> edited = edit(current.bytes);
    if (!edited)
        return false;
    if (current.state == FileContents::State::Read && PiecesEqual(*edited, current.bytes))
        return true;
    return WriteFileAtomicPieces(target, *edited);
}

bool UpdateProfileFile(const char* file, const ProfileEdit& edit)
{
    std::optional<std::string> edited;
    return UpdateProfileFilePieces(file, [&](std::string_view bytes) -> std::optional<FilePieces> {
        edited = edit(bytes);
        if (!edited)
            return std::nullopt;
        return FilePieces{*edited};
    });
}
