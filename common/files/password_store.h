// The companions' shared password in "Config.dat" in the working directory. The file holds
// a salted argon2id hash of the password; an empty file stands for the empty password (the
// state a new installation starts in), and without the file no password is accepted.
#pragma once

#include <string_view>

// At most this many bytes of what is typed count (a Chinese character takes two).
constexpr size_t kPasswordMaxBytes = 10;

// True when the typed password (GBK) matches the stored one.
bool VerifyPassword(std::string_view typed);

// Stores a new password typed twice: 1 stored, 2 the two entries differ, 0 the file could
// not be written.
int StorePassword(std::string_view first, std::string_view second);
