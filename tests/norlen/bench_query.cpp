// Benchmark (not a test): a query (count and first page), page turns, the blacklist
// manager's double-click lookup and the 统计 view's figures on full archives of 1,000,
// 10,000 and 100,000 slots, each beside its floor: one read of the file and one memchr
// pass that finds every slot's "Info" and "TimeStamp" lines. Targets: the query and the
// figures at most 2 x the floor, a page turn and the lookup at most 1.3 x; memory at most
// the index's size + 25 MiB.
#include "norlen/record_query.h"

#include "norlen/archive_figures.h"

#include "archive_fixture.h"
#include "blacklist/archived_read.h"
#include "bench_support.h"
#include "fake_query_view.h"
#include "platform/files.h"
#include "common/record/settings.h"
#include "temp_dir.h"

#include <cstdio>

namespace {

void Print(const char* what, const StepTimes& times, double growthMiB, double allowedMiB, double target)
{
    std::printf("  %-40s %8.1f ms / %7.1f ms (%4.2f x, target %.1f) | %6.1f MiB (%5.1f MiB)\n", what, times.step,
                times.floor, times.ratio(), target, growthMiB, allowedMiB);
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
                text.Card(n, NumberedCard(n));
            text.WriteTo(path);
        }
        const double indexMiB = static_cast<double>(ReadFileBytes(path).value_or("").size()) / (1 << 20);
        std::printf("%d slots, index %.1f MiB: step / floor (ratio) | memory growth (allowed)\n", count, indexMiB);
        const int runs = count >= 100000 ? 7 : 11;
        const auto floor = [&] { FloorPass(path); };

        FakeQueryView view;
        RecordQuery query(view);
        QueryCriteria all;
        all.start = SystemTime{2000, 1, 0, 1, 0, 0, 0, 0};
        all.end = SystemTime{2030, 12, 0, 31, 23, 59, 59, 0};
        const auto runQuery = [&] { query.RunQuery(all); };
        Print("query, every record matches", MedianMs(runs, runQuery, floor), PeakGrowthMiB(runQuery), indexMiB + 25,
              2.0);

        QueryCriteria one = all;
        one.idNumber = NumberedCard(count - 7).idNumber;
        const auto runOne = [&] { query.RunQuery(one); };
        Print("query, one record matches", MedianMs(runs, runOne, floor), PeakGrowthMiB(runOne), indexMiB + 25, 2.0);

        // The charts' figures of the day every card was read on.
        const auto figures = [&] { ArchiveFigures(path, DayOf(2009, 3, 7), DayOf(2009, 3, 7), "本站"); };
        Print("统计 figures, every record counted", MedianMs(runs, figures, floor), PeakGrowthMiB(figures),
              indexMiB + 25, 2.0);

        query.RunQuery(all);
        const auto turn = [&] {
            query.ShowNextPage();
            query.ShowPreviousPage();
        };
        // A pair of turns against two floors: one turn each way.
        const StepTimes pair = MedianMs(runs, turn, [&] {
            floor();
            floor();
        });
        Print("page turn (forwards and back, per turn)", {pair.step / 2, pair.floor / 2}, PeakGrowthMiB(turn),
              indexMiB + 25, 1.3);

        // The oldest read is the last one the lookup reaches.
        const std::string oldest = NumberedCard(1).idNumber;
        const auto lookup = [&] { FindArchivedRead(dir.dir(), oldest.c_str()); };
        Print("double-click lookup of the oldest read", MedianMs(runs, lookup, floor), PeakGrowthMiB(lookup),
              indexMiB + 25, 1.3);
    }
    return 0;
}
