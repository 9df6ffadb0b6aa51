// The export flow: one walk over the matches, one sheet row per match.
#include "norlen/export_results.h"

SheetSaveResult ExportResults(ResultSource& query, const std::filesystem::path& path)
{
    const ExportWalk walk = [&](const ExportVisit& visit) {
        query.VisitExportMatches(visit);
        return true;
    };
    return *ExportWalked(query.HasStations(), walk, path);
}

std::optional<SheetSaveResult> ExportWalked(bool withStations, const ExportWalk& walk,
                                            const std::filesystem::path& path)
{
    CControlExcelDoc sheet;
    sheet.StartSheet(withStations);
    int n = kFirstDataRow;
    const bool walked = walk([&](const std::string& timeText, const IdentityRecord& record, const std::string& station,
                                 bool clockDoubted) {
        sheet.WriteRow(n, timeText, record, station, clockDoubted);
        ++n;
    });
    if (!walked)
        return std::nullopt;
    return sheet.SaveAndQuit(path);
}
