// Private-profile (INI) files with the rules of the Windows ANSI profile functions:
// GBK bytes, names matched without regard to case, CR LF lines, in-place edits that keep
// every byte a call does not touch. Paths are full GBK paths. Every write replaces the
// file atomically (temporary file in the same folder, flushed, renamed over) while
// holding an advisory lock on a lock file beside it ("<file>.lock", left in place), so
// concurrent writers both land and readers never see half a file. Nothing is cached:
// each call reads the file afresh. A write whose section, key or value holds a CR or LF
// is refused (it would inject lines into the file).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Reads a value (section and key given), the key names of a section (key null), or the
// section names (section null). Returns the number of bytes copied, terminator excluded;
// a missing file, section or key gives the default. See GetPrivateProfileStringA.
uint32_t GetPrivateProfileString(const char* section, const char* key, const char* defaultValue,
                                 char* buffer, uint32_t size, const char* file);

// Reads a value as an integer with the Windows parsing rules (unsigned, wraps modulo 2^32).
uint32_t GetPrivateProfileInt(const char* section, const char* key, int defaultValue, const char* file);

// Reads a value written by WritePrivateProfileStruct: true only when it has exactly
// 2 * size + 2 hex digits and its checksum matches; then size bytes go to buffer.
bool GetPrivateProfileStruct(const char* section, const char* key, void* buffer, uint32_t size,
                             const char* file);

// Sets a key (value given), deletes a key (value null) or deletes a section (key null).
bool WritePrivateProfileString(const char* section, const char* key, const char* value, const char* file);

// Writes size bytes as upper-case hex followed by their checksum byte; null data deletes the key.
bool WritePrivateProfileStruct(const char* section, const char* key, const void* data, uint32_t size,
                               const char* file);

// The struct encoding of a block of bytes (two upper-case hex digits per byte, then the
// sum of the bytes modulo 256 the same way).
std::string EncodeProfileStruct(const void* data, uint32_t size);

// One write of a batch: key null deletes the section, value null deletes the key.
struct ProfileWrite {
    std::string section;
    std::optional<std::string> key;
    std::optional<std::string> value;
};

// Applies several writes to one file as a single atomic replacement, in order.
bool WritePrivateProfileBatch(const char* file, const std::vector<ProfileWrite>& writes);
