// Not a test: how long a blacklist hit takes from a station's warning to the security
// console's row. On a server of its own, ten desks send ordinary reads in batches the whole
// time; the hit desk itself has a backlog of reads in its outbox. The hit desk's station
// store raises hits (as its read worker does, just before the warning shows), and the
// console's follower, as the manager runs it, brings each row; the latency is from the
// raise to the row reaching the console's window thread.
//
//   bench_store_alerts [hits]
#include "pg_test_server.h"
#include "store_fixture.h"

#include "blacklist/alert_list.h"
#include "store/desk/read_outbox.h"
#include "store/desk/station_store.h"
#include "store/query/alert_follow.h"
#include "store/schema/store_schema.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kDesks = 10;
constexpr int kBatchReads = 20;
constexpr int kBatchPauseMs = 50; // each desk: a batch of 20 reads every 50 ms, 400 reads/s in all
constexpr int kBacklogReads = 3000;
constexpr int kHitEveryMs = 60;
constexpr auto kMostTime = std::chrono::seconds(120);
// A photo's size as the station archives it (a 102 x 126 24-bit BMP).
constexpr size_t kPhotoBytes = 38610;

SystemTime Now() { return GetLocalTime(); }

// The n-th person of a group (0: the hit desk's listed people, 1 to 10: each desk's own,
// so that no two desks read one number and no sighting is made), with a photo of full size.
StoredRead GroupRead(int group, int n, const SystemTime& time)
{
    char first17[24];
    std::snprintf(first17, sizeof first17, "9301%02d1990%07d", group, n % 10000000);
    CardFields fields = NumberedPerson(n);
    fields.idNumber = std::string(first17) + IdCheckCharacter(first17);
    const BuiltMessage message = BuildBaseMessage(fields);
    StoredRead read;
    read.stamp.assign(reinterpret_cast<const char*>(&time), sizeof time);
    read.baseMessage.assign(reinterpret_cast<const char*>(message.bytes.data()), message.bytes.size());
    read.photo.assign(kPhotoBytes, static_cast<char>('A' + n % 26));
    return read;
}

std::string GroupNumber(int group, int n)
{
    const StoredRead read = GroupRead(group, n, SystemTime{});
    return IdNumberFromBaseMessage(reinterpret_cast<const uint8_t*>(read.baseMessage.data()));
}

// A desk sending reads until told to stop, as many desks' stations do.
void SendReads(const std::string& connection, int deskNumber, const std::atomic<bool>& stop,
               std::atomic<long long>& sent)
{
    PgConnection desk(connection);
    const StoreDesk identity = TestDesk(desk, "Desk " + std::to_string(deskNumber));
    int n = 0;
    while (!stop) {
        std::vector<StoredRead> batch;
        for (int i = 0; i < kBatchReads; ++i) {
            SystemTime time = Now();
            time.wMilliseconds = static_cast<uint16_t>((time.wMilliseconds + i) % 1000);
            batch.push_back(GroupRead(deskNumber, ++n, time));
        }
        sent += StoreReads(desk, identity, batch).stored;
        std::this_thread::sleep_for(std::chrono::milliseconds(kBatchPauseMs));
    }
}

double Percentile(std::vector<double> values, double fraction)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<size_t>(fraction * values.size()))];
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int hits = argc > 1 ? std::max(1, std::atoi(argv[1])) : 120;
    PgTestServer server;
    QTemporaryDir station;
    PgConnection admin(server.connection());
    if (!server.error().empty() || !station.isValid() || !admin.connected() || !UpgradeStoreSchema(admin).ok()) {
        std::fprintf(stderr, "no server, scratch folder or store: %s\n", server.error().c_str());
        return 1;
    }

    // The console's follower, merging rows as the console does; each new hit's arrival time.
    std::map<std::string, Clock::time_point> arrived; // by ID number
    AlertList list;
    bool looked = false;
    AlertFollower follower({.connection = server.connection(), .session = {}, .desk = "Security"},
                           [&](const std::vector<AlertRow>& rows, bool whole) {
                               const auto now = Clock::now();
                               looked = true;
                               for (const AlertRow& row : list.Apply(rows, whole)) {
                                   if (!row.sighting)
                                       arrived.emplace(row.record.idNumber, now);
                               }
                           },
                           [](const StoreFailure&) {});

    // The hit desk, with a backlog of ordinary reads to send.
    const std::string stationDir = station.path().toStdString();
    {
        ReadOutbox outbox(stationDir);
        for (int file = 0; file < kBacklogReads / 100; ++file) {
            std::vector<StoredRead> reads;
            for (int i = 0; i < 100; ++i)
                reads.push_back(GroupRead(kDesks + 1, file * 100 + i,
                                          SystemTime{2026, 3, 0, 2, 8, uint16_t(file % 60), uint16_t(i % 60), 0}));
            outbox.Add(reads, {file * 100 + 100, reads.back().stamp});
        }
    }
    StationStore desk({server.connection(), "Gate H"}, stationDir, stationDir + "/bmp/", 100);

    std::atomic<bool> stop{false};
    std::atomic<long long> sent{0};
    std::vector<std::thread> desks;
    for (int d = 1; d <= kDesks; ++d)
        desks.emplace_back(SendReads, server.connection(), d, std::cref(stop), std::ref(sent));

    const auto pump = [&](int ms) {
        const auto until = Clock::now() + std::chrono::milliseconds(ms);
        while (Clock::now() < until)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    };
    // The console's first look done; the hit desk's backlog on its way.
    for (int tries = 0; !looked && tries < 500; ++tries)
        pump(20);
    const int backlogAtStart = ReadOutbox(stationDir).WaitingReads();

    std::map<std::string, Clock::time_point> raised;
    const auto start = Clock::now();
    for (int h = 0; h < hits && Clock::now() - start < kMostTime; ++h) {
        const StoredRead read = GroupRead(0, h, Now());
        const std::string number = GroupNumber(0, h);
        raised.emplace(number, Clock::now());
        desk.RaiseHit({read.stamp, read.baseMessage, read.photo, "2026-03-01 08:00:00 ; bench"});
        pump(kHitEveryMs);
    }
    const auto allIn = [&] { return arrived.size() >= raised.size(); };
    while (!allIn() && Clock::now() - start < kMostTime)
        pump(50);
    stop = true;
    for (std::thread& thread : desks)
        thread.join();

    std::vector<double> latencies;
    for (const auto& [number, at] : raised) {
        if (const auto came = arrived.find(number); came != arrived.end())
            latencies.push_back(std::chrono::duration<double, std::milli>(came->second - at).count());
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("blacklist hits from a station's warning to the console's row, %d desks sending %.0f reads/s beside "
                "(%lld in %.0f s), the hit desk with %d reads in its outbox at the first hit:\n",
                kDesks, sent / seconds, sent.load(), seconds, backlogAtStart);
    if (latencies.empty()) {
        std::printf("  no hit reached the console\n");
        return 1;
    }
    const long long sightings = ServerNumber(admin, "SELECT count(*) FROM vossa.vossa_hits WHERE kind = 'sighting'");
    std::printf("  %lld two-desk sightings (none expected: each desk reads people of its own)\n", sightings);
    std::printf("  %zu of %zu hits arrived; latency median %.1f ms (goal: under 200 ms), 95th percentile "
                "%.1f ms, max %.1f ms (goal: under 1000 ms)\n",
                latencies.size(), raised.size(), Percentile(latencies, 0.5), Percentile(latencies, 0.95),
                *std::max_element(latencies.begin(), latencies.end()));
    return latencies.size() == raised.size() ? 0 : 1;
}
