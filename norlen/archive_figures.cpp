// The archive's figures: one pass over the kept columns, counting by day, hour, kind and nationality.
#include "norlen/archive_figures.h"

#include "common/record/settings.h"

#include <chrono>
#include <vector>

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

// The rows' reads of the period's days. Reads come in time order mostly, so the day of a
// row is looked up only when its time key names another day than the row's before; the
// kinds and the nationalities are counted by the rows' pairs first, the pairs added up last.
ReadFigures CountRows(const ArchiveColumns& columns, size_t rows, Day first, Day last, const std::string& stationLabel)
{
    constexpr uint64_t kKeyDay = 1000000; // a time key over this is its day, YYYYMMDD
    ReadFigures figures = EmptyFigures(first, last);
    std::vector<long long> byGroup(columns.Groups());
    long long total = 0;
    uint64_t keyDay = UINT64_MAX; // the day of the key looked up last; none for an odd time
    DayFigures* counts = nullptr;
    for (size_t row = 0; row < rows; ++row) {
        if (columns.IsBlanked(row))
            continue;
        const uint64_t key = columns.TimeKey(row);
        unsigned hour = 0;
        if (key != ArchiveColumns::kOddTime && key / kKeyDay == keyDay) {
            hour = static_cast<unsigned>(key / 10000 % 100);
        } else {
            const SystemTime time = columns.Time(row);
            hour = time.wHour;
            keyDay = key == ArchiveColumns::kOddTime ? UINT64_MAX : key / kKeyDay;
            const std::optional<Day> day = DayOfStamp(time);
            counts = day ? figures.At(*day) : nullptr;
        }
        if (hour > 23 || !counts)
            continue;
        ++counts->reads;
        ++figures.hours[hour];
        ++byGroup[columns.Group(row)];
        ++total;
    }
    for (uint32_t group = 0; group < byGroup.size(); ++group) {
        if (byGroup[group] == 0)
            continue;
        const ArchiveColumns::CardGroup pair = columns.GroupAt(group);
        figures.kinds[pair.kind] += byGroup[group];
        if (!pair.nationality.empty())
            figures.nationalities[pair.nationality] += byGroup[group];
    }
    if (total > 0)
        figures.stations[stationLabel] = total;
    return figures;
}

} // namespace

std::optional<ReadFigures> ArchiveFigures(KeptArchive& kept, const std::string& gbkArchivePath, Day first, Day last,
                                          const std::string& stationLabel)
{
    const ArchiveOperation operation{kept};
    if (kept.Refresh(gbkArchivePath) == KeptArchive::Look::Failed)
        return std::nullopt;
    if (kept.Counter() == 0)
        return EmptyFigures(first, last);
    return CountRows(kept.Columns(), kept.Columns().CountedRows(GetMaxCount()), first, last, stationLabel);
}
