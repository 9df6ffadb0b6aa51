// Reading and replacing a profile file. Writers of one file serialise through an
// advisory flock on the lock file "<file>.lock" beside it (beside a link's target; left
// in place, so every writer locks the same inode); under the lock the file is read
// afresh, edited and replaced through ReplaceFileAtomic (files.h).
#pragma once

#include "platform/files.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

// A copy of a file's bytes to edit, with room for growth more bytes. A large copy asks
// the kernel for huge pages first: filling 58 MB of ordinary pages costs thousands of
// page faults, more than all the edits of a write together.
std::string CopyProfileBytes(std::string_view bytes, size_t growth);

// Hands the file's current bytes ("" for a missing file) to edit and stores what it
// returns. False when edit returns nullopt, the folder is missing, the existing file
// cannot be read, or the replacement fails; the old file is then untouched. The bytes
// are read into memory (never mapped): another program may rewrite the file in place at
// any moment, and a mapping cut short under a reader kills it with a bus error.
// Another program's in-place rewrite is never built on: a file whose size or time of
// writing changes while it is read, or between the read and the replacement, is read
// and edited again (edit may then be called more than once); so is an empty file changed
// within the last half second (cut short for a rewrite), and one that isWhole, when given,
// does not accept. After ten tries a tenth of a second apart the write is
// given up.
using ProfileEdit = std::function<std::optional<std::string>(std::string_view bytes)>;
using ProfileWholeCheck = std::function<bool(std::string_view bytes)>;
bool UpdateProfileFile(const char* file, const ProfileEdit& edit);

// The same for an edit that answers with the new contents as pieces written one after
// another: views into the bytes it was handed (a large file is then never copied in
// memory) and into texts it keeps alive until the call returns.
using ProfilePiecesEdit = std::function<std::optional<FilePieces>(std::string_view bytes)>;
bool UpdateProfileFilePieces(const char* file, const ProfilePiecesEdit& edit,
                             const ProfileWholeCheck& isWhole = {});
