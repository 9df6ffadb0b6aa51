// One pass over the archive index for each section it touches: both are cut out, edited
// on their own with the profile layer's key rules, and put back in place.
#include "common/files/archive_index.h"

#include "common/files/archive.h"
#include "common/record/identity_record.h"
#include "platform/profile.h"
#include "platform/profile_edit.h"
#include "platform/profile_lines.h"
#include "platform/profile_read.h"
#include "common/files/archive_slots.h"

#include <algorithm>

namespace {

struct KeyValue {
    const char* key;
    std::string value;
};

// The first section of the name as bytes of the index, header included.
std::optional<std::pair<size_t, size_t>> SectionSpan(std::string_view bytes, const std::string& name)
{
    const auto span = FindProfileSectionSpan(bytes, name);
    if (!span)
        return std::nullopt;
    return std::make_pair(span->header, span->end);
}

ArchiveSectionEdit EditSection(std::string_view bytes, std::optional<std::pair<size_t, size_t>> span,
                               const std::string& name, const std::vector<KeyValue>& writes)
{
    ArchiveSectionEdit edit{span, span ? std::string(bytes.substr(span->first, span->second - span->first)) : ""};
    // Alone, the section is the first of its name, so the key rules act on it as in the file.
    for (const KeyValue& write : writes)
        edit.text = ProfileSetKey(edit.text, name, write.key, write.value);
    return edit;
}

int32_t CounterOf(std::string_view bytes, std::optional<std::pair<size_t, size_t>> summary)
{
    const std::string_view summaryBytes = summary ? bytes.substr(summary->first, summary->second - summary->first) : "";
    return static_cast<int32_t>(ReadProfileInt(LineProfileLookup(summaryBytes), "Summary", "counter", 0));
}

} // namespace

bool IsWholeArchiveIndex(std::string_view bytes)
{
    if (bytes.empty())
        return true;
    if (bytes.back() != '\n' && bytes.back() != '\r')
        return false;
    const int32_t counter = CounterOf(bytes, SectionSpan(bytes, "Summary"));
    return counter < 1 || SectionSpan(bytes, ArchiveSlotName(counter)).has_value();
}

ArchiveIndexUpdate UpdateArchiveIndex(std::string_view bytes, const uint8_t* message, int maxCount,
                                      const SystemTime& time, std::string_view checks)
{
    ArchiveIndexUpdate update;
    const auto summary = SectionSpan(bytes, "Summary");
    const int32_t counter = CounterOf(bytes, summary);
    update.previousSlot = ArchiveSlotName(counter);
    update.slot = ArchiveSlotName(NextArchiveSlot(counter, maxCount));

    const auto slot = SectionSpan(bytes, update.slot);
    const std::string_view slotBytes = slot ? bytes.substr(slot->first, slot->second - slot->first) : "";
    uint8_t old[kBaseMessageSize] = {};
    if (ReadProfileStruct(LineProfileLookup(slotBytes), update.slot.c_str(), "Info", old, sizeof old))
        update.oldNumber = IdNumberFromBaseMessage(old);

    // The counter goes first, so a new "Summary" section lands before a new slot section.
    update.edits.push_back(EditSection(bytes, summary, "Summary", {{"counter", update.slot}}));
    std::vector<KeyValue> writes = {{"Info", EncodeProfileStruct(message, kBaseMessageSize)},
                                    {"TimeStamp", EncodeProfileStruct(&time, sizeof time)}};
    // The checks the read raised; the replaced read's are emptied, never left to the new one.
    char oldChecks[8] = {};
    const bool hadChecks = ReadProfileString(LineProfileLookup(slotBytes), update.slot.c_str(), kChecksKey, "",
                                             oldChecks, sizeof oldChecks) > 0;
    if (!checks.empty() || hadChecks)
        writes.push_back({kChecksKey, std::string(checks)});
    update.edits.push_back(EditSection(bytes, slot, update.slot, writes));
    return update;
}

FilePieces ArchiveIndexPieces(std::string_view bytes, const ArchiveIndexUpdate& update)
{
    std::vector<const ArchiveSectionEdit*> inPlace;
    FilePieces appended;
    for (const ArchiveSectionEdit& edit : update.edits) {
        if (edit.span)
            inPlace.push_back(&edit);
        else
            appended.push_back(edit.text);
    }
    std::sort(inPlace.begin(), inPlace.end(),
              [](const ArchiveSectionEdit* a, const ArchiveSectionEdit* b) { return a->span->first < b->span->first; });

    FilePieces pieces;
    size_t done = 0;
    for (const ArchiveSectionEdit* edit : inPlace) {
        pieces.push_back(bytes.substr(done, edit->span->first - done));
        pieces.push_back(edit->text);
        done = edit->span->second;
    }
    pieces.push_back(bytes.substr(done));
    // A new section starts on a line of its own.
    const auto lastByte = [&]() -> char {
        for (auto piece = pieces.rbegin(); piece != pieces.rend(); ++piece)
            if (!piece->empty())
                return piece->back();
        return '\n';
    };
    if (!appended.empty() && lastByte() != '\n' && lastByte() != '\r')
        pieces.push_back("\r\n");
    pieces.insert(pieces.end(), appended.begin(), appended.end());
    return pieces;
}
