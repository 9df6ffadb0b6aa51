// Reading and replacing a profile file. Writers of one file serialise through an
// advisory flock on the lock file "<file>.lock" beside it (left in place, so every
// writer locks the same inode); under the lock the file is read afresh, edited, written
// to a temporary file in the same folder, flushed and renamed over the old one.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

// The bytes of the file; nullopt when it is missing or unreadable.
std::optional<std::string> ReadProfileFile(const char* file);

// Hands the file's current bytes ("" for a missing file) to edit and stores what it
// returns. False when edit returns nullopt, the folder is missing, the existing file
// cannot be read, or the replacement fails; the old file is then untouched.
using ProfileEdit = std::function<std::optional<std::string>(std::string_view bytes)>;
bool UpdateProfileFile(const char* file, const ProfileEdit& edit);
