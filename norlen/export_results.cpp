// The export flow: one walk over the matches, one sheet row per match as it comes.
#include "norlen/export_results.h"

#include "platform/gbk.h"

SheetSaveResult ExportResults(ResultSource& query, const std::filesystem::path& path, const ExportProgress& progress)
{
    const ExportWalk walk = [&](const ExportVisit& visit) { return query.VisitExportMatches(visit); };
    const std::optional<SheetSaveResult> saved = ExportWalked(query.HasStations(), walk, path, progress);
    if (saved)
        return *saved;
    return {false, GbkFromUtf8("无法读取记录，没有输出任何内容")};
}

std::optional<SheetSaveResult> ExportWalked(bool withStations, const ExportWalk& walk,
                                            const std::filesystem::path& path, const ExportProgress& progress,
                                            const std::optional<ExportAbout>& about)
{
    CControlExcelDoc sheet;
    sheet.StartSheet(withStations, about);
    long long rows = 0;
    bool stopped = false;
    const bool walked = walk([&](const std::string& timeText, const IdentityRecord& record, const std::string& station,
                                 bool clockDoubted) {
        sheet.WriteRow(static_cast<int>(kFirstDataRow + rows), timeText, record, station, clockDoubted);
        ++rows;
        stopped = progress && rows % kExportProgressRows == 0 && !progress(rows);
        return !stopped;
    });
    // The sheet dropped unsaved leaves nothing behind.
    if (stopped || (walked && progress && !progress(rows)))
        return SheetSaveResult{false, {}, true};
    if (!walked)
        return std::nullopt;
    // Finishing a long sheet takes a while: a stop meanwhile still keeps the file away.
    return sheet.SaveAndQuit(path, progress ? std::function<bool()>([&] { return progress(rows); })
                                            : std::function<bool()>());
}
