// GBK text at the edges of the suite: card text (UCS-2LE) in, widgets (QString) and
// the file system (UTF-8 paths) out. Core data stays GBK bytes; a character GBK cannot
// hold becomes "?".
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// Converts at most maxChars UCS-2LE code units of src (stopping early at a zero unit)
// into dst as GBK, writing at most maxBytes bytes and never splitting a double-byte
// character, then a terminating zero (dst must hold maxBytes + 1 bytes).
// Returns the number of bytes written, terminator excluded.
size_t GbkFromUcs2(const uint8_t* src, size_t maxChars, char* dst, size_t maxBytes);

// UTF-8 <-> GBK for whole strings.
std::string GbkFromUtf8(std::string_view utf8);
std::string Utf8FromGbk(std::string_view gbk);
// The GBK form of text GBK can hold whole; nothing when a character would be lost (or the
// text is not UTF-8). For paths from the system, which must never turn into others.
std::optional<std::string> GbkFromUtf8Exact(std::string_view utf8);




// A GBK path as the file system wants it.
std::filesystem::path PathFromGbk(std::string_view gbkPath);

// True when byte b starts a GBK double-byte character.
inline bool IsGbkLeadByte(unsigned char b) { return b >= 0x81 && b <= 0xFE; }

// Case-insensitive comparison of two GBK strings: ASCII letters fold, double-byte
// characters compare as byte pairs and are never folded. Returns <0, 0 or >0.
int GbkCompareNoCase(std::string_view a, std::string_view b);

// How many leading bytes of a GBK string fit into limit bytes without cutting a
// double-byte character.
size_t GbkFitLength(std::string_view text, size_t limit);

// Copies a GBK string into a fixed zero-terminated buffer of size bytes, cutting
// before a double-byte character that would not fit.
void CopyGbk(char* dst, size_t size, std::string_view src);
