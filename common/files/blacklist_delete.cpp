// Deleting a blacklist entry: the number's key line goes, every other byte stays, and the
// new text replaces the file in one rename, so the list exists at every instant and a
// listed number never reads as absent.
#include "common/files/blacklist_file.h"

#include "platform/profile_file.h"
#include "platform/profile_lines.h"

#include <optional>

namespace {

// The text without the key lines of the number in the first "BlackList" section (names
// compared without regard to case, as lookups compare them), or nothing when it has none.
std::optional<std::string> WithoutEntry(std::string_view text, std::string_view number)
{
    const std::vector<ProfileLine> lines = SplitProfileLines(text);
    const auto section = FindProfileSection(lines, "BlackList");
    if (!section)
        return std::nullopt;
    std::string kept;
    kept.reserve(text.size());
    bool removed = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        const bool inSection = i > section->header && i < section->end;
        if (inSection) {
            const ParsedProfileLine line = ParseProfileLine(lines[i].text);
            if (line.kind == ProfileLineKind::Key && ProfileNamesEqual(line.name, number)) {
                removed = true;
                continue;
            }
        }
        kept.append(lines[i].text).append(lines[i].terminator);
    }
    return removed ? std::optional<std::string>(std::move(kept)) : std::nullopt;
}

} // namespace

bool DeleteBlacklistEntry(const char* number)
{
    if (!number)
        return false;
    // The profile layer's writer lock covers the read, the edit and the rename, so an add
    // by another process cannot fall between them and be lost.
    bool nothingToRemove = false;
    const bool replaced = UpdateProfileFile(BlacklistFilePath().c_str(), [&](std::string_view bytes) {
        auto rest = WithoutEntry(bytes, number);
        nothingToRemove = !rest;
        return rest;
    });
    return replaced || nothingToRemove;
}
