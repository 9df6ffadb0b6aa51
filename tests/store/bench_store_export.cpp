// Not a test: fills a server of its own with one month of generated reads (500,000 unless
// the first argument says otherwise, from eight stations), then exports the month as the
// viewer does (its reads fetched a slice at a time and written as they come) and prints
// the time beside its floor, libxlsxwriter alone writing as many rows of the same texts
// with the same formats, and how far the export raised the process's memory. Goals: at
// most 2 x the floor's time, at most 150 MiB above the memory before.
//
//   bench_store_export [reads]
#include "pg_test_server.h"

#include "bench_support.h"
#include "readersim/card_fields.h"
#include "norlen/export_results.h"
#include "platform/gbk.h"
#include "store/pg/pg_connection.h"
#include "norlen/query_texts.h"
#include "norlen/sheet_layout.h"
#include "store/query/store_query.h"
#include "store/schema/store_schema.h"
#include "temp_dir.h"

#include <xlsxwriter.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kTimeGoal = 2.0;
constexpr double kMemoryGoalMiB = 150;
// How many distinct rows the floor cycles through: the texts of the month's first reads.
constexpr size_t kFloorRows = 2000;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Reads spread evenly over March 2025 from eight desks, each with its own name and
// number; the time record as a desk stores it (eight little-endian 16-bit fields).
constexpr const char* kFill =
    "INSERT INTO vossa.vossa_reads (desk_id, station, stamp, read_at, base_message, name, sex, id_number)"
    " SELECT '0000000000000bec' || (g % 8), 'Gate ' || (g % 8),"
    " pg_temp.le16(extract(year FROM t)::int) || pg_temp.le16(extract(month FROM t)::int) ||"
    " pg_temp.le16(extract(dow FROM t)::int) || pg_temp.le16(extract(day FROM t)::int) ||"
    " pg_temp.le16(extract(hour FROM t)::int) || pg_temp.le16(extract(minute FROM t)::int) ||"
    " pg_temp.le16(floor(extract(second FROM t))::int) || pg_temp.le16(0),"
    " t, $3::bytea, '测试' || (g % 20000), CASE WHEN g % 2 = 1 THEN '男' ELSE '女' END,"
    " '9101021990' || lpad((g % 100000000)::text, 8, '0')"
    " FROM generate_series($1::bigint, $2::bigint) AS g,"
    " LATERAL (SELECT timestamp '2025-03-01' + (g * 2678399.0 / $4::bigint) * interval '1 second' AS t) AS at";

bool Fill(PgConnection& connection, long long total)
{
    CardFields fields{"欧阳明月", "2", "01", "19900101", "云溪省青禾市白鹭区柳荫路一百二十三号院四栋",
                      "910102199001010011", "青禾市公安局白鹭分局", "20150601", "20350601"};
    const BuiltMessage message = BuildBaseMessage(fields);
    const std::string block(reinterpret_cast<const char*>(message.bytes.data()), message.bytes.size());
    const PgResult prepared = connection.execScript(
        "INSERT INTO vossa.vossa_desks (desk_id, login, label)"
        " SELECT '0000000000000bec' || d, current_user, 'Gate ' || d FROM generate_series(0, 7) AS d;"
        "SELECT vossa.vossa_reads_add_month(date '2025-03-01');"
        "ALTER TABLE vossa.vossa_reads DISABLE TRIGGER vossa_reads_received;"
        "CREATE FUNCTION pg_temp.le16(v int) RETURNS bytea IMMUTABLE LANGUAGE sql"
        " AS $$ SELECT set_byte(set_byte('\\x0000'::bytea, 0, v & 255), 1, v >> 8) $$");
    if (!prepared.ok()) {
        std::fprintf(stderr, "preparing: %s\n", prepared.error().c_str());
        return false;
    }
    constexpr long long kBatch = 100000;
    for (long long first = 1; first <= total; first += kBatch) {
        const long long last = std::min(total, first + kBatch - 1);
        const PgResult result =
            connection.exec(kFill, {PgParam::Text(std::to_string(first)), PgParam::Text(std::to_string(last)),
                                    PgParam::Binary(block), PgParam::Text(std::to_string(total))});
        if (!result.ok()) {
            std::fprintf(stderr, "fill failed: %s\n", result.error().c_str());
            return false;
        }
        std::printf("\rfilled %lld reads", last);
        std::fflush(stdout);
    }
    std::printf("\n");
    return connection.execScript("ALTER TABLE vossa.vossa_reads ENABLE TRIGGER vossa_reads_received").ok() &&
           connection.execScript("VACUUM ANALYZE").ok();
}

// The floor: libxlsxwriter alone, in its constant-memory mode, writing rows of the given
// cell texts (UTF-8, the time as a date) with the export's formats, in turn until rows.
void WriteFloor(const std::string& path, const std::vector<std::vector<std::string>>& texts, long long rows)
{
    lxw_workbook_options options = {};
    options.constant_memory = LXW_TRUE;
    lxw_workbook* book = workbook_new_opt(path.c_str(), &options);
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
    const std::vector<SheetColumn> columns = SheetColumnsFor(true);
    std::vector<lxw_format*> formats;
    for (const SheetColumn& column : columns) {
        lxw_format* format = workbook_add_format(book);
        format_set_border(format, LXW_BORDER_THIN);
        format_set_align(format, column.align == SheetAlign::Centre ? LXW_ALIGN_CENTER : LXW_ALIGN_NONE);
        format_set_align(format, LXW_ALIGN_VERTICAL_CENTER);
        if (column.numberFormat[0] != '\0')
            format_set_num_format(format, column.numberFormat);
        formats.push_back(format);
    }
    for (long long row = 0; row < rows; ++row) {
        const std::vector<std::string>& cells = texts[static_cast<size_t>(row) % texts.size()];
        for (size_t column = 0; column < cells.size(); ++column) {
            const auto time = column == 0 ? ParseTimeStampText(cells[0]) : std::nullopt;
            if (time) {
                lxw_datetime value = {time->year, time->month, time->day, time->hour, time->minute,
                                      static_cast<double>(time->second)};
                worksheet_write_datetime(sheet, static_cast<lxw_row_t>(row + 2), 0, &value, formats[column]);
            } else {
                worksheet_write_string(sheet, static_cast<lxw_row_t>(row + 2), static_cast<lxw_col_t>(column),
                                       cells[column].c_str(), formats[column]);
            }
        }
    }
    workbook_close(book);
}

} // namespace

int main(int argc, char** argv)
{
    const long long total = argc > 1 ? std::atoll(argv[1]) : 500000;
    PgTestServer server;
    if (!server.error().empty()) {
        std::fprintf(stderr, "%s\n", server.error().c_str());
        return 1;
    }
    PgConnection connection(server.connection(), PgSessionOptions{.applicationName = "bench_store_export",
                                                                  .statementTimeoutMs = 3600 * 1000});
    if (!connection.connected() || !UpgradeStoreSchema(connection).ok() || !Fill(connection, total))
        return 1;

    StoreQueryCriteria month;
    month.start = SystemTime{2025, 3, 0, 1, 0, 0, 0, 0};
    month.end = SystemTime{2025, 3, 0, 31, 23, 59, 59, 0};
    TempDir dir;
    const std::string exported = dir.file("month.xlsx");

    // The viewer's export: the walk of its worker, slice after slice, into the sheet.
    std::vector<std::vector<std::string>> sample;
    long long rows = 0;
    const ExportWalk walk = [&](const ExportVisit& visit) {
        return VisitStoreReads(connection, month, [&](const StoreReadRow& read) {
            const std::string timeText = TimeStampText(read.stamp);
            if (sample.size() < kFloorRows) {
                std::vector<std::string>& cells = sample.emplace_back();
                for (const std::string& text : SheetRowTexts(timeText, read.record, read.station, read.clockFlag, true))
                    cells.push_back(Utf8FromGbk(text));
            }
            ++rows;
            (void)visit(timeText, read.record, read.station, read.clockFlag);
        }, "benchmark");
    };
    const long memoryBefore = StatusKb("VmRSS");
    std::ofstream("/proc/self/clear_refs") << "5"; // the peak from here on
    const auto exportStart = Clock::now();
    const std::optional<SheetSaveResult> saved = ExportWalked(true, walk, exported);
    const double exportSeconds = Seconds(Clock::now() - exportStart);
    const double growthMiB = (StatusKb("VmHWM") - memoryBefore) / 1024.0;
    if (!saved || !saved->ok) {
        std::fprintf(stderr, "the export failed: %s\n", saved ? Utf8FromGbk(saved->message).c_str() : "the walk");
        return 1;
    }

    const std::string floorPath = dir.file("floor.xlsx");
    const auto floorStart = Clock::now();
    WriteFloor(floorPath, sample, rows);
    const double floorSeconds = Seconds(Clock::now() - floorStart);

    std::printf("export of one month, %lld reads (%.0f MiB workbook):\n", rows,
                std::filesystem::file_size(exported) / 1048576.0);
    std::printf("  export %.1f s, libxlsxwriter alone %.1f s: %.2f x (goal %.1f)\n", exportSeconds, floorSeconds,
                exportSeconds / floorSeconds, kTimeGoal);
    std::printf("  memory: %.0f MiB before, peak %.1f MiB above (goal %.0f)\n", memoryBefore / 1024.0, growthMiB,
                kMemoryGoalMiB);
    return 0;
}
