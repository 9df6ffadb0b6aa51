// Benchmark (not a test): the viewer's query (count and first page), page turns and the
// blacklist manager's double-click lookup on full archives of 1,000, 10,000 and 100,000
// slots. First, as a program that has just started meets the archive; then on the kept
// columns of an unchanged file, each beside SQLite answering the same step over the same
// reads (a database file, indexes on name and number, loaded outside the timing). Every figure
// stands beside the floor: one read of the file and one memchr pass that finds every
// slot's "Info" and "TimeStamp" lines. Targets: the first query at most 2 x the floor,
// the first lookup at most 1.3 x; on kept columns every step at most 0.1 x and no slower
// than SQLite; memory at most the index's size + 25 MiB.
#include "norlen/record_query.h"

#include "norlen/archive_figures.h"

#include "archive_fixture.h"
#include "common/files/archive.h"
#include "blacklist/archived_read.h"
#include "norlen/detail_record.h"
#include "bench_support.h"
#include "fake_query_view.h"
#include "platform/files.h"
#include "norlen/query_texts.h"
#include "common/record/settings.h"
#include "settings_archive.h"
#include "temp_dir.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

const char* const kSurnames[] = {"王", "李", "张", "刘", "陈", "杨", "黄", "赵", "吴", "周"};
const char* const kGivenNames[] = {"伟", "芳", "娜", "敏", "静", "丽", "强", "磊", "军", "洋",
                                   "勇", "艳", "杰", "娟", "涛", "明", "超", "秀英", "霞", "平"};
constexpr int kNames = 10 * 20; // a name holds one read in 200

// The n-th read of the archive: NumberedCard's number and time, one of 200 names.
FixtureCard BenchCard(int n)
{
    FixtureCard card = NumberedCard(n);
    card.name = std::string(kSurnames[n % 10]) + kGivenNames[n / 10 % 20];
    return card;
}

SystemTime Start() { return SystemTime{2000, 1, 0, 1, 0, 0, 0, 0}; }
SystemTime End() { return SystemTime{2030, 12, 0, 31, 23, 59, 59, 0}; }

// The same reads in an SQLite database file beside the archive: one row per slot with the
// card text as it was read, its time, and the name and number the indexes need. A page
// fills the same list as the viewer does, each card decoded as the viewer decodes it. Each
// step is a statement of its own, as a program that keeps its reads in SQLite runs it:
// SQLite looks whether the file changed at each one.
class SqliteReads {
public:
    SqliteReads(const std::string& path, int count, QueryView& view) : m_view(view)
    {
        sqlite3_open(path.c_str(), &m_db);
        Exec("CREATE TABLE reads(slot INTEGER PRIMARY KEY, time INTEGER, stamp BLOB, name TEXT, number TEXT,"
             " message BLOB)");
        Exec("BEGIN");
        sqlite3_stmt* insert = Prepare("INSERT INTO reads VALUES(?,?,?,?,?,?)");
        for (int n = 1; n <= count; ++n) {
            const FixtureCard card = BenchCard(n);
            const std::string block = CardBlock(card);
            IdentityRecord record;
            DecodeBaseMessage(record, reinterpret_cast<const uint8_t*>(block.data()));
            sqlite3_bind_int(insert, 1, n);
            sqlite3_bind_int64(insert, 2, static_cast<sqlite3_int64>(*TimeKeyNumber(card.time)));
            sqlite3_bind_blob(insert, 3, &card.time, sizeof card.time, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 4, record.name, -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 5, record.idNumber, -1, SQLITE_TRANSIENT);
            sqlite3_bind_blob(insert, 6, block.data(), static_cast<int>(block.size()), SQLITE_TRANSIENT);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        Exec("COMMIT");
        Exec("CREATE INDEX reads_name ON reads(name)");
        Exec("CREATE INDEX reads_number ON reads(number)");
        // A statement per criterion, as a query planner wants it to use that criterion's index.
        const std::string window = " time BETWEEN ?1 AND ?2";
        const std::string row = "SELECT slot, stamp, message FROM reads WHERE";
        for (const auto& [criterion, where] : {std::pair{Criterion::Any, std::string()},
                                               std::pair{Criterion::Name, std::string(" AND name = ?3")},
                                               std::pair{Criterion::Number, std::string(" AND number = ?3")}}) {
            m_count[criterion] = Prepare(("SELECT count(*) FROM reads WHERE" + window + where).c_str());
            m_first[criterion] = Prepare((row + window + where + " ORDER BY slot LIMIT 40").c_str());
        }
        m_after = Prepare((row + " slot > ?3 AND" + window + " ORDER BY slot LIMIT 40").c_str());
        m_before = Prepare((row + " slot < ?3 AND" + window + " ORDER BY slot DESC LIMIT 40").c_str());
        m_latest = Prepare("SELECT slot, stamp, message FROM reads WHERE number = ?1"
                           " ORDER BY slot <= ?2 DESC, slot DESC LIMIT 1");
    }
    ~SqliteReads()
    {
        for (sqlite3_stmt* statement : {m_count[0], m_count[1], m_count[2], m_first[0], m_first[1], m_first[2], m_after,
                                        m_before, m_latest})
            sqlite3_finalize(statement);
        sqlite3_close(m_db);
    }

    enum Criterion { Any, Name, Number };
    // The count and the first page of forty, the rows' texts copied out.
    void Query(Criterion criterion, const std::string& value = std::string())
    {
        for (sqlite3_stmt* statement : {m_count[criterion], m_first[criterion]}) {
            BindWindow(statement);
            if (criterion != Any)
                sqlite3_bind_text(statement, 3, value.c_str(), -1, SQLITE_TRANSIENT);
        }
        sqlite3_step(m_count[criterion]);
        m_total = sqlite3_column_int(m_count[criterion], 0);
        sqlite3_reset(m_count[criterion]);
        Rows(m_first[criterion]);
    }
    // The page after the one shown and back to it, on the query of every read.
    void Turn()
    {
        BindWindow(m_after);
        sqlite3_bind_int(m_after, 3, m_lastSlot);
        Rows(m_after);
        BindWindow(m_before);
        sqlite3_bind_int(m_before, 3, m_firstSlot);
        Rows(m_before);
    }
    // The most recent read of a number in a ring whose counter stands at counter.
    void Latest(const std::string& number, int counter)
    {
        sqlite3_bind_text(m_latest, 1, number.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(m_latest, 2, counter);
        Rows(m_latest);
    }
    int Total() const { return m_total; }

private:
    void Exec(const char* sql) { sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr); }
    sqlite3_stmt* Prepare(const char* sql)
    {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr);
        return statement;
    }
    static void BindWindow(sqlite3_stmt* statement)
    {
        sqlite3_bind_int64(statement, 1, static_cast<sqlite3_int64>(*TimeKeyNumber(Start())));
        sqlite3_bind_int64(statement, 2, static_cast<sqlite3_int64>(*TimeKeyNumber(End())));
    }
    // The rows a statement answers, into the list as the viewer shows them.
    void Rows(sqlite3_stmt* statement)
    {
        m_view.ClearRows();
        bool first = true;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            const int slot = sqlite3_column_int(statement, 0);
            SystemTime time{};
            std::memcpy(&time, sqlite3_column_blob(statement, 1), sizeof time);
            IdentityRecord record;
            DecodeBaseMessage(record, static_cast<const uint8_t*>(sqlite3_column_blob(statement, 2)));
            m_view.AppendRow(ResultRowOf(TimeStampText(time), record, ArchiveSlotName(slot)));
            m_firstSlot = first ? slot : std::min(m_firstSlot, slot);
            m_lastSlot = first ? slot : std::max(m_lastSlot, slot);
            first = false;
        }
        sqlite3_reset(statement);
    }

    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_count[3] = {};
    sqlite3_stmt* m_first[3] = {};
    sqlite3_stmt* m_after = nullptr;
    sqlite3_stmt* m_before = nullptr;
    sqlite3_stmt* m_latest = nullptr;
    QueryView& m_view;
    int m_total = 0;
    int m_firstSlot = 0;
    int m_lastSlot = 0;
};

struct Sizes {
    double indexMiB;
    int runs;
};

// A step of a program that has just started: its time, the ms it adds to the floor, the
// ratio, and how far it raises the memory.
void PrintFirst(const char* what, const StepTimes& times, double target, double growthMiB, const Sizes& sizes)
{
    std::printf("  %-38s %7.2f ms  +%6.2f ms  %5.2f x (target %.1f)  | %6.1f MiB (%5.1f)\n", what, times.step,
                times.step - times.floor, times.ratio(), target, growthMiB, sizes.indexMiB + 25);
}

// A step on the kept columns beside SQLite's time for it. Both are timed alone, one run
// after another as a person works, so neither meets caches the floor's read has emptied.
void PrintKept(const char* what, double ms, double floorMs, double sqliteMs)
{
    std::printf("  %-38s %7.3f ms  %5.3f x (target 0.1)  SQLite %7.3f ms  (%s)\n", what, ms, ms / floorMs, sqliteMs,
                ms <= sqliteMs ? "faster" : "SLOWER");
}

double MedianOf(int runs, const std::function<void()>& step)
{
    return MedianMs(runs, step, [] {}).step;
}

} // namespace

int main()
{
    FixMallocThreshold();
    for (const int count : {1000, 10000, 100000}) {
        TempDir dir;
        SetSavePath(dir.dir().c_str());
        SetMaxCount(count);
        const std::string path = dir.file("persons.txt");
        {
            ArchiveText text(count);
            for (int n = 1; n <= count; ++n)
                text.Card(n, BenchCard(n));
            text.WriteTo(path);
        }
        const Sizes sizes{static_cast<double>(ReadFileBytes(path).value_or("").size()) / (1 << 20),
                          count >= 100000 ? 9 : 15};
        const auto floor = [&] { FloorPass(path); };
        const double floorMs = MedianOf(sizes.runs, floor);
        std::printf("%d slots, index %.1f MiB, floor %.2f ms: step, beyond the floor, ratio | memory growth "
                    "(allowed)\n",
                    count, sizes.indexMiB, floorMs);

        FakeQueryView view;
        QueryCriteria all;
        all.start = Start();
        all.end = End();
        QueryCriteria number = all;
        number.idNumber = BenchCard(count - 7).idNumber;
        QueryCriteria name = all;
        name.name = GbkFromUtf8(BenchCard(count - 7).name);
        // The oldest read is the last one a walk from the newest reaches.
        const std::string oldest = BenchCard(1).idNumber;

        const auto firstQuery = [&](const QueryCriteria& criteria) {
            return [&view, criteria] { RecordQuery(view).RunQuery(criteria); };
        };
        std::printf(" first look, as a program that has just started:\n");
        for (const auto& [what, criteria] :
             {std::pair{"query, every record matches", &all}, std::pair{"query, one ID number", &number},
              std::pair{"query, one name", &name}}) {
            const auto step = firstQuery(*criteria);
            PrintFirst(what, MedianMs(sizes.runs, step, floor), 2.0, PeakGrowthMiB(step), sizes);
        }
        const auto firstLookup = [&] { FindArchivedRead(dir.dir(), oldest.c_str()); };
        PrintFirst("double-click lookup of the oldest read", MedianMs(sizes.runs, firstLookup, floor), 1.3,
                   PeakGrowthMiB(firstLookup), sizes);

        // The charts' figures of the day every card was read on, as the viewer's first step.
        const auto figures = [&] {
            KeptArchive kept(ArchiveColumnSet::Query);
            ArchiveFigures(kept, path, DayOf(2009, 3, 7), DayOf(2009, 3, 7), "本站");
        };
        PrintFirst("统计 figures, every record counted", MedianMs(sizes.runs, figures, floor), 2.0,
                   PeakGrowthMiB(figures), sizes);

        std::printf(" on kept columns, the file unchanged, beside SQLite:\n");
        FakeQueryView sqliteView;
        SqliteReads sqlite(dir.file("reads.sqlite"), count, sqliteView);
        RecordQuery query(view);

        query.RunQuery(all);
        const auto keptQuery = [&](const QueryCriteria& criteria) {
            return MedianOf(sizes.runs, [&] { query.RunQuery(criteria); });
        };
        PrintKept("query, every record matches", keptQuery(all), floorMs,
                  MedianOf(sizes.runs, [&] { sqlite.Query(SqliteReads::Any); }));
        PrintKept("query, one ID number", keptQuery(number), floorMs,
                  MedianOf(sizes.runs, [&] { sqlite.Query(SqliteReads::Number, number.idNumber); }));
        PrintKept("query, one name", keptQuery(name), floorMs,
                  MedianOf(sizes.runs, [&] { sqlite.Query(SqliteReads::Name, name.name); }));
        // 统计 after a query: the figures counted on the query's own kept columns.
        {
            const double allMs = keptQuery(all);
            const double keptFigures =
                MedianOf(sizes.runs, [&] { query.Figures(DayOf(2009, 3, 7), DayOf(2009, 3, 7), "本站"); });
            std::printf("  %-38s %7.3f ms  %5.3f x (target 0.1)  the query %7.3f ms: %4.2f x (target 2)\n",
                        "统计 figures, every record counted", keptFigures, keptFigures / floorMs, allMs,
                        keptFigures / allMs);
        }
        query.RunQuery(all);
        sqlite.Query(SqliteReads::Any);
        const double turns = MedianOf(sizes.runs, [&] {
            query.ShowNextPage();
            query.ShowPreviousPage();
        });
        PrintKept("page turn (forwards and back, per turn)", turns / 2, floorMs,
                  MedianOf(sizes.runs, [&] { sqlite.Turn(); }) / 2);
        // The station archives a read between two queries (the ring is full: it replaces
        // the oldest): the next query reads the sections it wrote, not the whole file.
        {
            WriteFileAtomic(dir.file("image.bmp"), "photo");
            std::vector<double> times;
            for (int run = 0; run < sizes.runs; ++run) {
                WriteFileAtomic(dir.file("basemsg.txt"), CardBlock(BenchCard(count + run + 1)));
                ArchiveLastRead(SettingsArchive());
                const auto start = std::chrono::steady_clock::now();
                query.RunQuery(all);
                times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            }
            std::sort(times.begin(), times.end());
            std::printf("  %-38s %7.3f ms  %5.3f x (the sections written read alone)\n",
                        "query after the station archived a read", times[times.size() / 2],
                        times[times.size() / 2] / floorMs);
        }
        ArchivedReads reads;
        reads.Find(dir.dir(), oldest.c_str());
        PrintKept("double-click lookup of the oldest read",
                  MedianOf(sizes.runs, [&] { reads.Find(dir.dir(), oldest.c_str()); }), floorMs,
                  MedianOf(sizes.runs, [&] { sqlite.Latest(oldest, count); }));
        // What stays in memory between the steps, with the indexes the lookups built.
        KeptArchive kept(ArchiveColumnSet::Query);
        kept.Refresh(path);
        kept.Columns().RowsNamed(name.name);
        kept.Columns().RowsNumbered(number.idNumber);
        KeptArchive numbers(ArchiveColumnSet::Numbers);
        numbers.Refresh(path);
        numbers.Columns().RowsWithNumberKey(*NumberKeyOf(oldest));
        std::printf("  kept between steps: the viewer %.1f MiB, the manager %.1f MiB\n",
                    kept.Columns().Bytes() / 1048576.0, numbers.Columns().Bytes() / 1048576.0);
    }
    std::printf("(a name holds one read in %d)\n", kNames);
    return 0;
}
