// The export flow: one walk over the archive, one sheet row per match.
#include "export_results.h"

SheetSaveResult ExportResults(ResultSource& query, const std::filesystem::path& path)
{
    CControlExcelDoc sheet;
    sheet.StartSheet(query.HasStations());
    int n = kFirstDataRow;
    query.VisitExportMatches([&](const std::string& timeText, const IdentityRecord& record, const std::string& station) {
        sheet.WriteRow(n, timeText, record, station);
        ++n;
    });
    return sheet.SaveAndQuit(path);
}
