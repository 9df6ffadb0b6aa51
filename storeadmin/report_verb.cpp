// report: the figures of a period's reads as a workbook or a CSV text, for a site to
// schedule.
#include "storeadmin/admin_verbs.h"

#include "platform/gbk.h"
#include "store/pg/store_failure.h"
#include "store/query/store_figures.h"
#include "storeadmin/report_files.h"

#include <cstdio>

int RunReport(PgConnection& connection, const AdminCommand& command)
{
    // StoreReady has already printed the reason, so only the exit code is left to return.
    if (!StoreReady(connection))
        return kExitRefused;
    // Both days are dereferenced without a check, so the command must arrive here with days that
    // parse. The station is converted because the command holds it in UTF-8 and the criteria take
    // GBK.
    const StoreFigureCriteria criteria{*ParseDayText(command.from), *ParseDayText(command.to),
                                       GbkFromUtf8(command.station), ""};
    const std::optional<ReadFigures> figures = LoadStoreFigures(connection, criteria);
    if (!figures)
        return Refused(LastFailure(connection));
    const std::vector<ReportSheet> sheets = ReportSheets(*figures);
    // Both writers have the same signature, so one loop serves them. An empty path means that file
    // was not asked for. If the CSV fails, a workbook already written stays.
    for (const auto& [path, write] : {std::pair{command.xlsx, &WriteReportWorkbook}, {command.csv, &WriteReportCsv}}) {
        if (path.empty())
            continue;
        if (const std::string why = write(path, sheets); !why.empty())
            return Refused("cannot write " + path + ": " + why);
    }
    std::printf("report %s .. %s, %s: %lld reads\n", command.from.c_str(), command.to.c_str(),
                command.station.empty() ? "every station" : ("station " + command.station).c_str(), figures->Total());
    return kExitDone;
}
