// Renames that survive a power cut. A rename changes the folder, not the file: until the
// folder's new entry is on the disk, a power cut may leave the old file under the name,
// or nothing at all, however well the file itself was synced. So every replacement syncs
// the file, renames it, then syncs the folder (PostgreSQL's durable_rename does the same).
#pragma once

#include <filesystem>

enum class RenameResult {
    Done,         // renamed, and the file and the folder's entry are on the disk
    NotRenamed,   // the file could not be synced or renamed: everything is as it was (errno says why)
    NotDurable,   // renamed, but the folder could not be synced: the new name may not outlive a power cut
};

// Syncs from (a file or a folder), renames it to to, and syncs the folder that holds to.
// fromFd is from already open (a writer's own descriptor), or -1 to open it here. What
// cannot be synced at all (EINVAL: a file system without syncs for folders) counts as
// synced: there is nothing more to do there.
RenameResult DurableRename(const std::filesystem::path& from, const std::filesystem::path& to, int fromFd = -1);

// The system calls DurableRename makes, in its order. A test puts its own in place to see
// which file is synced when; the calls are process-wide and are swapped while no other
// thread renames.
struct DurableRenameCalls {
    int (*syncFile)(int fd);
    int (*rename)(const char* from, const char* to);
    int (*syncFolder)(int fd);
};
// Puts calls in place (null: the system's own), which must live until they are swapped
// out again, and answers the ones they replace.
const DurableRenameCalls* SwapDurableRenameCalls(const DurableRenameCalls* calls);
