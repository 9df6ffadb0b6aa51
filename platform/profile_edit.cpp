// In-place edits on the raw lines of a profile file.
#include "platform/profile_edit.h"

#include "platform/profile_lines.h"

namespace {

// Edits the raw bytes of a profile file by offset: the line model finds the section span and the
// key line, and the stretch between two offsets is then replaced, inserted or erased. Setting a
// key falls through three cases in turn: section absent, key present, key absent. Deleting does
// nothing when no match is found. Line views point into the very string being edited, so whatever
// is needed from them is taken before the bytes change.
bool EndsWithLineBreak(std::string_view bytes)
{
    return bytes.empty() || bytes.back() == '\n' || bytes.back() == '\r';
}

} // namespace

void SetProfileKey(std::string& bytes, std::string_view section, std::string_view key, std::string_view value)
{
    section = TrimSpaces(section);
    key = TrimSpaces(key);
    const auto span = FindProfileSectionSpan(bytes, section);
    if (!span) {
        // An empty file counts as ended, so its first section starts at offset 0 without a blank
        // line above it.
        const std::string_view breakFirst = EndsWithLineBreak(bytes) ? "" : "\r\n";
        bytes.append(breakFirst).append("[").append(section).append("]\r\n");
        bytes.append(key).append("=").append(value).append("\r\n");
        return;
    }

    if (const auto at = FindProfileKeyAt(bytes, *span, key)) {
        const ProfileLine line = ProfileLineAt(bytes, *at);
        // The key search accepted this line, so it holds a '='. For "a = 1" at offset 10 the '='
        // is at 12 and the value starts at 13, so the blank after '=' is replaced too.
        const size_t valueStart = *at + line.text.find('=') + 1;
        const size_t valueEnd = *at + line.text.size();
        // A line without terminator is the file's last; the rewritten one gets CR LF.
        const bool unterminated = line.terminator.empty();
        // The replacement can move the buffer and leave the views in line stale, which is why
        // unterminated is worked out first.
        bytes.replace(valueStart, valueEnd - valueStart, value);
        if (unterminated)
            bytes.append("\r\n");
        return;
    }

    // Starting from the header puts the first key of a section without keys directly below it.
    // Otherwise the new line follows the last key, ahead of any trailing comments and blank lines.
    ProfileLine after = ProfileLineAt(bytes, span->header);
    size_t at = span->body;
    for (size_t next = span->body; next < span->end;) {
        const ProfileLine line = ProfileLineAt(bytes, next);
        next += line.size();
        if (ParseProfileLine(line.text).kind == ProfileLineKind::Key) {
            after = line;
            at = next;
        }
    }
    // A line without terminator ends the file, so at is then the end of the bytes and the new key
    // would be glued onto that line.
    const std::string_view breakFirst = after.terminator.empty() ? "\r\n" : "";
    bytes.insert(at, std::string(breakFirst).append(key).append("=").append(value).append("\r\n"));
}

std::string ProfileSetKey(std::string_view bytes, std::string_view section, std::string_view key,
                          std::string_view value)
{
    std::string edited(bytes);
    SetProfileKey(edited, section, key, value);
    return edited;
}

void DeleteProfileKey(std::string& bytes, std::string_view section, std::string_view key)
{
    const auto span = FindProfileSectionSpan(bytes, TrimSpaces(section));
    const auto at = span ? FindProfileKeyAt(bytes, *span, TrimSpaces(key)) : std::nullopt;
    if (at)
        bytes.erase(*at, ProfileLineAt(bytes, *at).size());
}

void DeleteProfileSection(std::string& bytes, std::string_view section)
{
    const auto span = FindProfileSectionSpan(bytes, TrimSpaces(section));
    if (!span)
        return;
    // The lines view into bytes, so the ones to keep are copied out before the span is replaced.
    std::string kept;
    ForEachProfileLine(std::string_view(bytes).substr(span->body, span->end - span->body), [&](const ProfileLine& line) {
        const ProfileLineKind kind = ParseProfileLine(line.text).kind;
        if (kind == ProfileLineKind::Comment || kind == ProfileLineKind::Blank)
            kept.append(line.text).append(line.terminator);
    });
    // The kept lines now belong to whatever section precedes them: "[a]", ";n", "k=1" leaves just
    // ";n".
    bytes.replace(span->header, span->end - span->header, kept);
}

bool IsSafeProfileText(std::string_view text)
{
    return text.find_first_of("\r\n") == std::string_view::npos;
}
