// Advisory locks (flock) on lock files. The kernel drops a lock when its holder dies, so
// a killed program never blocks the next one. A lock file is left in place, so every
// holder locks the same inode; it is opened read-write where the user may, otherwise
// read-only (enough for flock), so a lock file another user made does not lock us out.
#pragma once

#include <string>

#include <sys/stat.h>

class FileLock {
public:
    enum class Wait { UntilFree, No };
    // Locks lockPath exclusively, creating the file when it is missing: with the
    // permission bits (read and write only) and group of `like` when given, so that
    // every user who may write the guarded file may lock it too; otherwise 0644 under
    // the umask. With Wait::No a lock held elsewhere is not waited for: busy() tells.
    FileLock(const std::string& lockPath, Wait wait, const struct stat* like = nullptr);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool locked() const { return m_fd >= 0; }
    // Another holder has the lock (only with Wait::No).
    bool busy() const { return m_busy; }

private:
    int m_fd = -1;
    bool m_busy = false;
};
