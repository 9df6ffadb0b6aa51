// Sync, rename, sync the folder.
#include "platform/durable_rename.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

namespace fs = std::filesystem;

namespace {

int SyncDescriptor(int fd) { return fsync(fd); }
int RenamePath(const char* from, const char* to) { return std::rename(from, to); }

constexpr DurableRenameCalls kSystemCalls{SyncDescriptor, RenamePath, SyncDescriptor};
std::atomic<const DurableRenameCalls*> g_calls{&kSystemCalls};

// Opens a file or a folder for syncing; a folder opens read-only, and so may a file.
int OpenForSync(const fs::path& path) { return open(path.c_str(), O_RDONLY | O_CLOEXEC); }

// fsync retried after a signal; what cannot be synced at all (EINVAL: a file system
// without syncs for folders) has nothing to sync.
bool Synced(int (*sync)(int), int fd)
{
    int rc;
    do {
        rc = sync(fd);
    } while (rc != 0 && errno == EINTR);
    return rc == 0 || errno == EINVAL;
}

} // namespace

RenameResult DurableRename(const fs::path& from, const fs::path& to, int fromFd)
{
    const DurableRenameCalls& calls = *g_calls.load();
    const int fd = fromFd >= 0 ? fromFd : OpenForSync(from);
    if (fd < 0)
        return RenameResult::NotRenamed;
    const bool fileSynced = Synced(calls.syncFile, fd);
    const int syncError = errno;
    if (fd != fromFd)
        close(fd);
    if (!fileSynced) {
        errno = syncError;
        return RenameResult::NotRenamed;
    }
    if (calls.rename(from.c_str(), to.c_str()) != 0)
        return RenameResult::NotRenamed;
    const fs::path parent = to.has_parent_path() ? to.parent_path() : fs::path(".");
    const int folder = OpenForSync(parent);
    const bool folderSynced = folder >= 0 && Synced(calls.syncFolder, folder);
    if (folder >= 0)
        close(folder);
    return folderSynced ? RenameResult::Done : RenameResult::NotDurable;
}

const DurableRenameCalls* SwapDurableRenameCalls(const DurableRenameCalls* calls)
{
    return g_calls.exchange(calls ? calls : &kSystemCalls);
}
