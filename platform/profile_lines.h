// The line model of a profile file: raw byte lines with their own terminators, each
// classified as a section header, key line, comment, bare line or blank line, and the
// name rules (blank trimming, quote removal, case-insensitive GBK names).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One line of the file: its bytes and the terminator that ended it ("" on a last line
// without one). Both point into the file's bytes.
struct ProfileLine {
    std::string_view text;
    std::string_view terminator;
    size_t size() const { return text.size() + terminator.size(); }
};

enum class ProfileLineKind { Blank, Section, Comment, Key, Bare };

// What a line means: the section name of a header, or the trimmed name and value of a
// key line (value still quoted).
struct ParsedProfileLine {
    ProfileLineKind kind = ProfileLineKind::Blank;
    std::string_view name;
    std::string_view value;
};

// The line starting at offset at (< bytes.size()); lines end at CR LF, lone LF or lone CR.
ProfileLine ProfileLineAt(std::string_view bytes, size_t at);

// Splits bytes into their lines.
std::vector<ProfileLine> SplitProfileLines(std::string_view bytes);

// The same lines, handed over one at a time (no list for large files).
template <typename Visit>
void ForEachProfileLine(std::string_view bytes, Visit&& visit)
{
    for (size_t at = 0; at < bytes.size();) {
        const ProfileLine line = ProfileLineAt(bytes, at);
        visit(line);
        at += line.size();
    }
}

ParsedProfileLine ParseProfileLine(std::string_view text);

// True for a section header line; cheaper than a full parse when scanning for sections.
bool IsProfileSectionLine(std::string_view text);

// Trims the blanks of the file (space, TAB, VT, ^Z) at both ends.
std::string_view TrimProfileBlanks(std::string_view text);

// Trims spaces only, as section and key arguments are trimmed.
std::string_view TrimSpaces(std::string_view text);

// Removes one outer pair of matching ' or " quotes from a value of two or more bytes.
std::string_view StripProfileQuotes(std::string_view value);

bool ProfileNamesEqual(std::string_view a, std::string_view b);

// The lines of one section: its header and the lines up to the next header.
struct ProfileSectionRange {
    size_t header;
    size_t end;
};

// The first section with this name, if any.
std::optional<ProfileSectionRange> FindProfileSection(const std::vector<ProfileLine>& lines,
                                                      std::string_view section);

// One section as byte offsets into the file: where its header line starts, where the
// line after the header starts, and where the next header (or the file) ends it.
struct ProfileSectionSpan {
    size_t header;
    size_t body;
    size_t end;
};

// The first section with this name, found by scanning the bytes themselves (no list of
// lines, no copies), so a lookup in a large file costs little more than one pass.
std::optional<ProfileSectionSpan> FindProfileSectionSpan(std::string_view bytes, std::string_view section);

// Offset of the first section header line starting at or after the line start at;
// bytes.size() when there is none.
size_t NextProfileHeader(std::string_view bytes, size_t at);

// Offset of the first key line with this name inside the section.
std::optional<size_t> FindProfileKeyAt(std::string_view bytes, ProfileSectionSpan span, std::string_view key);
