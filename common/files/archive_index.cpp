// One pass over the archive index: both sections it touches are cut out, edited on their
// own with the profile layer's key rules, and put back in place.
#include "archive_index.h"

#include "archive.h"
#include "identity_record.h"
#include "large_buffer.h"
#include "profile.h"
#include "profile_edit.h"
#include "profile_lines.h"
#include "profile_read.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace {

struct KeyValue {
    const char* key;
    std::string value;
};

// A section's new text and the bytes it replaces (none for a section that is new).
struct SectionEdit {
    std::optional<std::pair<size_t, size_t>> span;
    std::string text;
};

SectionEdit EditSection(std::string_view bytes, const std::vector<ProfileLine>& lines, const std::string& name,
                        const std::vector<KeyValue>& writes)
{
    SectionEdit edit;
    std::string_view old;
    if (const auto range = FindProfileSection(lines, name)) {
        const size_t from = static_cast<size_t>(lines[range->header].text.data() - bytes.data());
        const size_t to =
            range->end < lines.size() ? static_cast<size_t>(lines[range->end].text.data() - bytes.data()) : bytes.size();
        edit.span = std::make_pair(from, to);
        old = bytes.substr(from, to - from);
    }
    // Alone, the section is the first of its name, so the key rules act on it as in the file.
    edit.text = std::string(old);
    for (const KeyValue& write : writes)
        edit.text = ProfileSetKey(edit.text, name, write.key, write.value);
    return edit;
}

// Puts the edited sections back at their places and appends the new ones, in order.
std::string Apply(std::string_view bytes, const std::vector<SectionEdit>& edits)
{
    std::vector<const SectionEdit*> inPlace;
    std::string appended;
    for (const SectionEdit& edit : edits) {
        if (edit.span)
            inPlace.push_back(&edit);
        else
            appended += edit.text;
    }
    std::sort(inPlace.begin(), inPlace.end(),
              [](const SectionEdit* a, const SectionEdit* b) { return a->span->first < b->span->first; });

    std::string out;
    ReserveLargeBuffer(out, bytes.size() + appended.size() + 1024);
    size_t done = 0;
    for (const SectionEdit* edit : inPlace) {
        out.append(bytes.substr(done, edit->span->first - done)).append(edit->text);
        done = edit->span->second;
    }
    out.append(bytes.substr(done));
    if (!appended.empty() && !out.empty() && out.back() != '\n' && out.back() != '\r')
        out += "\r\n";
    return out.append(appended);
}

} // namespace

ArchiveIndexUpdate UpdateArchiveIndex(std::string_view bytes, const uint8_t* message, int maxCount,
                                      const SystemTime& time)
{
    const std::vector<ProfileLine> lines = SplitProfileLines(bytes);
    const LineProfileLookup lookup(lines);

    ArchiveIndexUpdate update;
    const auto counter = static_cast<int32_t>(ReadProfileInt(lookup, "Summary", "counter", 0));
    update.slot = ArchiveSlotName(NextArchiveSlot(counter, maxCount));
    uint8_t old[kBaseMessageSize] = {};
    if (ReadProfileStruct(lookup, update.slot.c_str(), "Info", old, sizeof old))
        update.oldNumber = IdNumberFromBaseMessage(old);

    // The counter goes first, so a new "Summary" section lands before a new slot section.
    update.bytes = Apply(bytes, {EditSection(bytes, lines, "Summary", {{"counter", update.slot}}),
                                 EditSection(bytes, lines, update.slot,
                                             {{"Info", EncodeProfileStruct(message, kBaseMessageSize)},
                                              {"TimeStamp", EncodeProfileStruct(&time, sizeof time)}})});
    return update;
}
