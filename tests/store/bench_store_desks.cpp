// Not a test: how many desks one primary carries. Each simulated desk is the station's own
// store thread (capture into the outbox, the sender, the blacklist's follower, the
// greeting) with a login and a station folder of its own; each archives one read with a
// photo every 10 s, and a manager adds an entry every 15 s. For 100, 300 and 1,000 desks it
// prints the server's CPU (all its processes, from /proc), its client connections and
// memory (the processes' proportional set size, so shared buffers count once), the 99th
// percentile from a read's capture to its commit (the server's commit timestamps), and how
// long a new entry takes to reach every desk's list, beside the goals for 1,000 desks:
// capture-to-commit p99 under 2 s, the entry at every desk within 5 s.
//
//   bench_store_desks [seconds-per-level] [desks...]
//   defaults:          60                 100 300 1000
//
// Bounded: each level ramps up for at most 3 minutes, runs its window, and waits at most a
// minute for the last reads. The folders go to /dev/shm where it is writable (photos and
// outboxes of a thousand desks; the station's own flushes are not what is measured here).
#include "bench_store_support.h"
#include "pg_test_server.h"
#include "settings_archive.h"

#include "common/files/archive.h"
#include "common/record/settings.h"
#include "platform/files.h"
#include "store/data/store_blacklist.h"
#include "store/desk/desk_follow_state.h"
#include "store/desk/station_store.h"
#include "store/schema/store_schema.h"

#include <QCoreApplication>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kReadEvery = std::chrono::seconds(10);
constexpr auto kListEvery = std::chrono::seconds(15);
constexpr int kRing = 100;
constexpr double kGoalCommitP99 = 2.0;
constexpr double kGoalListing = 5.0;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The proportional set size of the server's processes, in MiB.
double ServerPssMiB(pid_t postmaster)
{
    const auto pss = [](pid_t pid) {
        std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
        std::string key;
        double kb = 0;
        while (rollup >> key) {
            if (key == "Pss:" && rollup >> kb)
                return kb;
        }
        return 0.0;
    };
    double kb = pss(postmaster);
    for (const pid_t child : ServerChildren(postmaster))
        kb += pss(child);
    return kb / 1024;
}

long long Number(PgConnection& connection, const char* sql)
{
    const PgResult result = connection.exec(sql);
    return result.ok() && result.rows() == 1 && !result.isNull(0, 0) ? result.integer(0, 0) : -1;
}

std::string Root()
{
    std::error_code error;
    const std::filesystem::path shm = "/dev/shm";
    const std::filesystem::path base = access(shm.c_str(), W_OK) == 0 ? shm : std::filesystem::temp_directory_path();
    std::string folder = (base / "bench-desks-XXXXXX").string();
    return mkdtemp(folder.data()) ? folder : std::string();
}

struct LevelFigures {
    int desks = 0;
    double rampSeconds = 0;
    double serverCores = 0;
    double ownCores = 0;
    long long connections = 0;
    double serverMiB = 0;
    long long reads = 0, arrived = 0;
    double commitP50 = 0, commitP99 = 0, commitMax = 0;
    std::vector<double> listings; // seconds until every desk listed each new entry
};

// A new entry every 15 s through the window; for each, the time from its commit until
// every desk's follow state has passed its position.
void ListDuringWindow(PgConnection& manager, const std::vector<std::string>& folders, Clock::time_point start,
                      Clock::time_point end, int& next, std::vector<double>& listings)
{
    for (Clock::time_point at = start + std::chrono::seconds(5); at + std::chrono::seconds(5) < end; at += kListEvery) {
        std::this_thread::sleep_until(at);
        const std::string number = Person(900000 + next++).idNumber;
        if (AddServerBlacklistEntry(manager, {number, "2026-03-01 08:00:00 ; bench"}, "") != ServerAddResult::Added)
            continue;
        const auto committed = Clock::now();
        const PgResult seq = manager.exec("SELECT max(seq) FROM vossa.vossa_blacklist_events");
        const long long position = seq.ok() ? seq.integer(0, 0) : 0;
        size_t done = 0; // desks are checked in order; each one only until it has the entry
        while (done < folders.size() && Clock::now() < committed + std::chrono::seconds(30)) {
            const std::optional<FollowState> state = LoadFollowState(folders[done]);
            if (state && state->position >= position) {
                ++done;
                continue;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        listings.push_back(done == folders.size() ? Seconds(Clock::now() - committed) : -1);
    }
}

std::optional<LevelFigures> RunLevel(const PgTestServer& server, PgConnection& admin, const std::string& root,
                                     int desks, int seconds, const std::vector<std::string>& photos, int& entry)
{
    LevelFigures figures;
    figures.desks = desks;
    const pid_t postmaster = Postmaster(admin);
    std::vector<std::string> folders;
    std::vector<std::unique_ptr<StationStore>> stores;
    const auto rampStart = Clock::now();
    for (int k = 0; k < desks; ++k) {
        folders.push_back(root + "/" + std::to_string(desks) + "-" + std::to_string(k));
        CreateOneDirectory(folders.back());
        CreateOneDirectory(folders.back() + "/bmp");
        const std::string connection = "host=" + server.host() + " user=desk" + std::to_string(k) + " dbname=postgres";
        stores.push_back(std::make_unique<StationStore>(StoreSettings{connection, "Desk " + std::to_string(k)},
                                                        folders.back(), folders.back() + "/bmp/", kRing));
    }
    const auto inStep = [&] {
        return std::all_of(stores.begin(), stores.end(), [](const auto& store) {
            const StationStoreStatus status = store->Status();
            return status.link == StationStoreStatus::Link::Connected && status.blacklistInStepAtMs > 0;
        });
    };
    while (!inStep() && Clock::now() < rampStart + std::chrono::minutes(3))
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    if (!inStep()) {
        std::fprintf(stderr, "bench_store_desks: not every one of %d desks joined within 3 minutes\n", desks);
        return std::nullopt;
    }
    figures.rampSeconds = Seconds(Clock::now() - rampStart);
    std::this_thread::sleep_for(std::chrono::seconds(2));

    const long long firstId = Number(admin, "SELECT coalesce(max(id), 0) FROM vossa.vossa_reads");
    PgConnection manager("host=" + server.host() + " user=chief dbname=postgres");
    const double serverStart = ServerCpuSeconds(postmaster);
    const double ownStart = OwnCpuSeconds();
    const auto start = Clock::now();
    const auto end = start + std::chrono::seconds(seconds);
    std::thread lister([&] { ListDuringWindow(manager, folders, start, end, entry, figures.listings); });
    SetMaxCount(kRing);
    const int rounds = std::max(1, seconds / static_cast<int>(kReadEvery.count()));
    for (int round = 0; round < rounds; ++round) {
        for (int k = 0; k < desks; ++k) {
            std::this_thread::sleep_until(start + round * kReadEvery + k * kReadEvery / desks);
            const int n = 1 + round * desks + k + desks * 1000;
            SetSavePath((folders[k] + "/bmp").c_str());
            WriteFileAtomic(std::string(GetSavePath()) + "basemsg.txt", MessageOf(n));
            WriteFileAtomic(std::string(GetSavePath()) + "image.bmp", PhotoOf(photos, n));
            ArchiveAddition archived;
            if (ArchiveLastRead(SettingsArchive(), &archived).archived) {
                stores[k]->NoteArchived(archived);
                ++figures.reads;
            }
        }
        if (round == rounds / 2) {
            figures.connections = Number(admin, "SELECT count(*) FROM pg_stat_activity WHERE backend_type = 'client backend'");
            figures.serverMiB = ServerPssMiB(postmaster);
        }
    }
    std::this_thread::sleep_until(end);
    const double window = Seconds(Clock::now() - start);
    figures.serverCores = (ServerCpuSeconds(postmaster) - serverStart) / window;
    figures.ownCores = (OwnCpuSeconds() - ownStart) / window;
    lister.join();

    const std::string arrivedSql = "SELECT count(*) FROM vossa.vossa_reads WHERE id > " + std::to_string(firstId);
    for (const auto until = Clock::now() + std::chrono::minutes(1);
         Number(admin, arrivedSql.c_str()) < figures.reads && Clock::now() < until;)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    figures.arrived = Number(admin, arrivedSql.c_str());
    const PgResult commit = admin.exec(
        ("SELECT percentile_cont(ARRAY[0.5, 0.99]) WITHIN GROUP (ORDER BY d), max(d) FROM (SELECT extract(epoch FROM"
         " pg_xact_commit_timestamp(xid(inserted_xid)) - read_at_utc)::float8 AS d FROM vossa.vossa_reads WHERE id > " +
         std::to_string(firstId) + ") t")
            .c_str());
    if (commit.ok() && commit.rows() == 1) {
        const std::string both = commit.text(0, 0); // "{p50,p99}"
        std::sscanf(both.c_str(), "{%lf,%lf}", &figures.commitP50, &figures.commitP99);
        figures.commitMax = std::atof(commit.text(0, 1).c_str());
    }
    stores.clear();
    return figures;
}

void Print(const LevelFigures& f)
{
    const double slowest =
        f.listings.empty() ? -1 : *std::max_element(f.listings.begin(), f.listings.end());
    const bool missed = std::find(f.listings.begin(), f.listings.end(), -1.0) != f.listings.end();
    std::printf("%5d desks  joined in %5.1f s  server %5.2f cores  %4lld connections  %7.0f MiB  desks' process %5.2f cores\n",
                f.desks, f.rampSeconds, f.serverCores, f.connections, f.serverMiB, f.ownCores);
    std::printf("             reads %lld of %lld arrived; capture to commit p50 %.3f s, p99 %.3f s, max %.3f s"
                "   (goal p99 < %.0f s)\n",
                f.arrived, f.reads, f.commitP50, f.commitP99, f.commitMax, kGoalCommitP99);
    if (f.listings.empty())
        std::printf("             a new entry at every desk: the window was too short for one\n");
    else
        std::printf("             a new entry at every desk: %zu entries, slowest %s%.2f s   (goal < %.0f s)\n",
                    f.listings.size(), missed ? "(one never reached them all) " : "", slowest, kGoalListing);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(10, std::atoi(argv[1])) : 60;
    std::vector<int> levels;
    for (int i = 2; i < argc; ++i)
        levels.push_back(std::clamp(std::atoi(argv[i]), 1, 2000));
    if (levels.empty())
        levels = {100, 300, 1000};
    const int most = *std::max_element(levels.begin(), levels.end());

    // Each desk holds a socket and two wake-up pipes.
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);

    PgTestServer server;
    if (!server.error().empty()) {
        std::fprintf(stderr, "bench_store_desks: %s\n", server.error().c_str());
        return 1;
    }
    // A connection per desk, and the commit times the figures are taken from.
    if (!server.configure("max_connections = " + std::to_string(most + 100) + "\ntrack_commit_timestamp = on") ||
        !server.stop() || !server.start()) {
        std::fprintf(stderr, "bench_store_desks: the server would not take the settings\n");
        return 1;
    }
    PgConnection admin(server.connection());
    if (!admin.connected() || !UpgradeStoreSchema(admin).ok()) {
        std::fprintf(stderr, "bench_store_desks: no store: %s\n", admin.connectError().c_str());
        return 1;
    }
    std::string roles = "CREATE ROLE chief LOGIN IN ROLE postgres_manager;";
    for (int k = 0; k < most; ++k)
        roles += " CREATE ROLE desk" + std::to_string(k) + " LOGIN IN ROLE postgres_desk;";
    if (!admin.execScript(roles.c_str()).ok())
        return 1;
    const std::string root = Root();
    if (root.empty())
        return 1;
    LoadSettings();
    const std::vector<std::string> photos = ArchivePhotos();
    std::printf("simulated desks, one read with a %zu-byte photo every 10 s each, a new entry every 15 s, %d s a level\n",
                photos.front().size(), seconds);
    int entry = 0;
    bool all = true;
    for (int desks : levels) {
        const std::optional<LevelFigures> figures = RunLevel(server, admin, root, desks, seconds, photos, entry);
        if (!figures) {
            all = false;
            break;
        }
        Print(*figures);
    }
    std::error_code error;
    std::filesystem::remove_all(root, error);
    return all ? 0 : 1;
}
