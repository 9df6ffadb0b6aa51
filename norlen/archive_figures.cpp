// The archive's figures: one walk over its slots, counting by day, hour, kind and nationality.
#include "norlen/archive_figures.h"

#include "common/files/archive_scan.h"
#include "common/record/identity_record.h"
#include "common/record/settings.h"

#include <chrono>

namespace {

// The day of a time stamp, when it names a real day.
std::optional<Day> DayOfStamp(const SystemTime& time)
{
    using namespace std::chrono;
    const year_month_day date{year{time.wYear}, month{time.wMonth}, day{time.wDay}};
    if (!date.ok())
        return std::nullopt;
    return sys_days{date};
}

} // namespace

ReadFigures ArchiveFigures(const std::string& gbkArchivePath, Day first, Day last, const std::string& stationLabel)
{
    ReadFigures figures = EmptyFigures(first, last);
    const ArchiveScan archive = ArchiveScan::Load(gbkArchivePath.c_str());
    if (archive.Counter() == 0)
        return figures;
    uint8_t message[kBaseMessageSize];
    long long total = 0;
    const int maxCount = GetMaxCount();
    for (int n = 1; n <= maxCount; ++n) {
        if (!archive.ReadInfo(n, message) || HoldsNoCard(message))
            break;
        SystemTime time{};
        if (!archive.ReadTimeStamp(n, time) || time.wHour > 23)
            continue;
        const std::optional<Day> day = DayOfStamp(time);
        DayFigures* counts = day ? figures.At(*day) : nullptr;
        if (!counts)
            continue;
        ++counts->reads;
        ++figures.hours[time.wHour];
        ++total;
        const CardLayout* layout = LayoutOfMessage(message);
        ++figures.kinds[CardKindOf(message)];
        // Only the few cards that name a nationality are decoded whole.
        if (layout && (*layout)[CardField::Nationality].present()) {
            IdentityRecord record;
            DecodeBaseMessage(record, message);
            if (record.nationality[0] != '\0')
                ++figures.nationalities[record.nationality];
        }
    }
    if (total > 0)
        figures.stations[stationLabel] = total;
    return figures;
}
