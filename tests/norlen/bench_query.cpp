// Benchmark (not a test): a query and page turns on a full archive of 100,000 slots,
// beside the same section reads done with one profile lookup per key. Prints figures.
#include "record_query.h"

#include "archive_fixture.h"
#include "fake_query_view.h"
#include "profile.h"
#include "settings.h"
#include "temp_dir.h"

#include <chrono>
#include <ctime>
#include <cstdio>

namespace {

constexpr int kSlots = 100000;

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Wall time and processor time of one step (the machine may be shared with other work).
class Stopwatch {
public:
    void Print(const char* what) const
    {
        std::printf("%-58s %7.3f s wall, %7.3f s cpu\n", what, SecondsSince(m_start),
                    double(std::clock() - m_cpu) / CLOCKS_PER_SEC);
    }
    double Cpu() const { return double(std::clock() - m_cpu) / CLOCKS_PER_SEC; }

private:
    Clock::time_point m_start = Clock::now();
    std::clock_t m_cpu = std::clock();
};

// Processor seconds per section read when every key is one profile call that reads the
// file afresh (the counting pass reads "Info" and "TimeStamp" of each section).
double PerKeySecondsPerSection(const std::string& path)
{
    const Stopwatch watch;
    int sections = 0;
    uint8_t message[kBaseMessageSize];
    SystemTime time;
    IdentityRecord record;
    while (sections < 3 || watch.Cpu() < 2.0) {
        const std::string slot = ArchiveText::Slot(++sections);
        GetPrivateProfileStruct(slot.c_str(), "Info", message, sizeof message, path.c_str());
        DecodeBaseMessage(record, message);
        GetPrivateProfileStruct(slot.c_str(), "TimeStamp", &time, sizeof time, path.c_str());
    }
    return watch.Cpu() / sections;
}

} // namespace

int main()
{
    TempDir dir;
    SetSavePath(dir.dir().c_str());
    SetMaxCount(kSlots);
    const std::string path = dir.file("persons.txt");
    {
        ArchiveText archive(kSlots);
        for (int n = 1; n <= kSlots; ++n)
            archive.Card(n, NumberedCard(n));
        archive.WriteTo(path);
    }
    std::printf("archive of %d slots written\n", kSlots);

    {
        const Stopwatch watch;
        ProfileSnapshot::Load(path.c_str());
        watch.Print("parsing the archive once");
    }

    FakeQueryView view;
    RecordQuery query(view);
    QueryCriteria all;
    all.start = SystemTime{2000, 1, 0, 1, 0, 0, 0, 0};
    all.end = SystemTime{2030, 12, 0, 31, 23, 59, 59, 0};

    Stopwatch watch;
    query.RunQuery(all);
    const double queryCpu = watch.Cpu();
    watch.Print("query, every record matches (count and first page)");

    watch = Stopwatch();
    query.ShowNextPage();
    watch.Print("page turn forwards");
    watch = Stopwatch();
    query.ShowPreviousPage();
    watch.Print("page turn backwards");

    QueryCriteria one = all;
    one.idNumber = NumberedCard(kSlots - 7).idNumber;
    watch = Stopwatch();
    query.RunQuery(one);
    watch.Print("query, one record matches (count and first page)");

    const double perSection = PerKeySecondsPerSection(path);
    const double perKeyQuery = perSection * (kSlots + 40);
    std::printf("one profile lookup per key: %.3f s cpu a section, so the query would take about %.0f s cpu\n",
                perSection, perKeyQuery);
    std::printf("ratio per-key / one parse per walk, for the query: %.0f x\n", perKeyQuery / queryCpu);
    return 0;
}
