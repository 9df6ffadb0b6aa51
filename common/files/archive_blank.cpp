// Blanking archive slots.
#include "common/files/archive_blank.h"

#include "common/files/archive.h"
#include "common/files/archive_index.h"
#include "common/files/archive_slots.h"
#include "common/files/archive_scan.h"
#include "common/record/identity_record.h"
#include "platform/files.h"
#include "platform/profile_file.h"

#include <algorithm>
#include <chrono>

namespace {

// The line of the index that holds a value, line end included.
std::pair<size_t, size_t> LineAround(std::string_view bytes, std::string_view value)
{
    const size_t at = static_cast<size_t>(value.data() - bytes.data());
    const size_t before = bytes.rfind('\n', at);
    const size_t start = before == std::string_view::npos ? 0 : before + 1;
    const size_t end = bytes.find('\n', at + value.size());
    return {start, end == std::string_view::npos ? bytes.size() : end + 1};
}

// The index without the given lines, as pieces of bytes.
FilePieces Without(std::string_view bytes, std::vector<std::pair<size_t, size_t>> cuts)
{
    std::sort(cuts.begin(), cuts.end());
    FilePieces pieces;
    size_t from = 0;
    for (const auto& [start, end] : cuts) {
        if (start > from)
            pieces.push_back(bytes.substr(from, start - from));
        from = std::max(from, end);
    }
    pieces.push_back(bytes.substr(from));
    return pieces;
}

} // namespace

std::optional<std::vector<BlankedSlot>> BlankArchiveSlots(
    const std::string& savePath, const std::function<bool(const std::string& number, const SystemTime& stamp)>& blank)
{
    std::vector<BlankedSlot> blanked;
    bool looked = false;
    const std::string index = savePath + "persons.txt";
    if (!FileExists(index))
        return blanked;
    const auto edit = [&](std::string_view bytes) -> std::optional<FilePieces> {
        blanked.clear();
        looked = true;
        // The layout is taken on a copy; its views are turned into offsets of bytes.
        const ArchiveScan scan{FileBytes(bytes)};
        const std::string_view held = scan.Bytes();
        std::vector<std::pair<size_t, size_t>> cuts;
        for (const int slot : scan.Slots()) {
            uint8_t message[kBaseMessageSize];
            SystemTime stamp{};
            if (!scan.ReadInfo(slot, message) || !scan.ReadTimeStamp(slot, stamp))
                continue;
            const std::string number = IdNumberFromBaseMessage(message);
            if (!blank(number, stamp))
                continue;
            blanked.push_back({slot, number});
            const ArchiveSlotValues& values = *scan.Slot(slot);
            for (const auto& value : {values.info, values.timeStamp, values.address}) {
                if (value)
                    cuts.push_back(LineAround(held, *value));
            }
        }
        if (cuts.empty())
            return std::nullopt;
        return Without(bytes, std::move(cuts));
    };
    // An edit that finds nothing to blank leaves the file alone: that is no failure; an
    // index never looked at (not whole, or not readable) is.
    if (!UpdateProfileFilePieces(index.c_str(), edit, IsWholeArchiveIndex) && (!looked || !blanked.empty()))
        return std::nullopt;
    for (const BlankedSlot& slot : blanked)
        DeleteFileIfPresent(ArchivePhotoPath(savePath, slot.number, ArchiveSlotName(slot.slot)));
    return blanked;
}

bool OlderThanDays(const SystemTime& stamp, const SystemTime& today, int keepDays)
{
    using namespace std::chrono;
    const sys_days day = year_month_day{year(stamp.wYear), month(stamp.wMonth), std::chrono::day(stamp.wDay)};
    const sys_days now = year_month_day{year(today.wYear), month(today.wMonth), std::chrono::day(today.wDay)};
    return keepDays > 0 && day < now - days(keepDays);
}
