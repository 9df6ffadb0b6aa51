// Reading and replacing a profile file. Writers of one file serialise through an
// advisory flock on the lock file "<file>.lock" beside it (beside a link's target; left
// in place, so every writer locks the same inode); under the lock the file is read
// afresh, edited and replaced through ReplaceFileAtomic (files.h).
#pragma once

#include "files.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

// The bytes of a file for one call. A large file (the archive runs to tens of megabytes
// and a call looks at a few lines) is mapped read-only instead of copied; our writers only
// ever replace it by rename, so the mapped bytes stay as they were read. Small files, and
// anything that cannot be mapped, are read into memory.
class MappedProfileFile {
public:
    explicit MappedProfileFile(const char* file);
    ~MappedProfileFile();
    MappedProfileFile(const MappedProfileFile&) = delete;
    MappedProfileFile& operator=(const MappedProfileFile&) = delete;

    // Read, Missing (no such file) or Failed; the bytes are empty unless Read.
    FileContents::State state() const { return m_state; }
    std::string_view bytes() const { return m_bytes; }

private:
    FileContents::State m_state = FileContents::State::Missing;
    std::string_view m_bytes;
    void* m_map = nullptr;
    std::string m_copy;
};

// A copy of a file's bytes to edit, with room for growth more bytes. A large copy asks
// the kernel for huge pages first: filling 58 MB of ordinary pages costs thousands of
// page faults, more than all the edits of a write together.
std::string CopyProfileBytes(std::string_view bytes, size_t growth);

// Hands the file's current bytes ("" for a missing file) to edit and stores what it
// returns. False when edit returns nullopt, the folder is missing, the existing file
// cannot be read, or the replacement fails; the old file is then untouched.
using ProfileEdit = std::function<std::optional<std::string>(std::string_view bytes)>;
bool UpdateProfileFile(const char* file, const ProfileEdit& edit);
