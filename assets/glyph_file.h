// The ID-number glyph file "num.dat": eleven slots of 512 bytes, glyph g in slot g ("0" to
// "9", then "X"), each slot holding a complete BMP file image padded with zeros.
#pragma once

#include <string>

constexpr int kGlyphSlotSize = 512;
constexpr int kGlyphCount = 11;
constexpr int kGlyphFileSize = kGlyphSlotSize * kGlyphCount; // 5632, the part that is read

// The glyph of an ID number character: 0-9 for the digits, 10 for upper-case "X", -1 for
// anything else (which ends the number).
inline int GlyphIndex(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    return c == 'X' ? 10 : -1;
}

// The whole glyph file, drawn by us: black digits on white, 1 bit per pixel.
std::string BuildGlyphFile();
