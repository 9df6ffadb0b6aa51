// Not a test: what following the store's blacklist costs a desk, beside what copying the
// whole list at every check would cost. Fills a server of its own with a blacklist of
// 50,000 entries (or as many as given), lets a desk join, then times the desk's idle
// check, its catching up with one new event, and the whole list's copy. Bytes are those
// the process read from its sockets meanwhile (/proc/self/io), so they are the server's
// answers as they came over the wire.
//
//   bench_store_follow [entries]
#include "pg_test_server.h"

#include "store/desk/blacklist_follow.h"
#include "store/pg/pg_connection.h"
#include "store/data/store_desk.h"
#include "store/schema/store_schema.h"

#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

// The desk's periodic catch-up (with its greeting, as the station makes it) and the old
// full copy's.
constexpr double kCheckPeriodS = 30.0;
constexpr double kFullCopyPeriodS = 2.0;

// The mean time of runs of step, in ms.
double Measure(int runs, const std::function<void()>& step)
{
    const auto start = Clock::now();
    for (int run = 0; run < runs; ++run)
        step();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count() / runs;
}

long long PayloadBytes(const PgResult& result)
{
    long long bytes = 0;
    for (int row = 0; row < result.rows(); ++row)
        bytes += static_cast<long long>(result.text(row, 0).size() + result.text(row, 1).size());
    return bytes;
}

} // namespace

int main(int argc, char* argv[])
{
    const long long entries = argc > 1 ? std::atoll(argv[1]) : 50000;
    PgTestServer server;
    QTemporaryDir station;
    if (!server.error().empty() || !station.isValid()) {
        std::fprintf(stderr, "no server or no scratch folder: %s\n", server.error().c_str());
        return 1;
    }
    PgConnection connection(server.connection());
    if (!connection.connected() || !UpgradeStoreSchema(connection).ok()) {
        std::fprintf(stderr, "no store schema\n");
        return 1;
    }
    const PgResult filled = connection.exec(
        "INSERT INTO vossa.vossa_blacklist_events (id_number, action, value, role)"
        " SELECT '9101021990' || lpad(g::text, 8, '0'), 'add',"
        " '9101021990' || lpad(g::text, 8, '0') || '|测试' || g || '|1|01|19900101|云溪省青禾市某街道' || g || '号',"
        " 'admin' FROM generate_series(1, $1::bigint) g",
        {PgParam::Text(std::to_string(entries))});
    if (!filled.ok()) {
        std::fprintf(stderr, "fill failed: %s\n", filled.error().c_str());
        return 1;
    }
    const std::string stationDir = station.path().toStdString();
    const StoreDesk desk{"0000000000be0c01", "Gate 1"};
    StoreFailure why;
    const auto greeting = GreetStore(connection, desk, 0, why);
    if (!greeting) {
        std::fprintf(stderr, "no greeting: %s\n", why.reason.c_str());
        return 1;
    }

    FollowResult joined;
    const double join = Measure(1, [&] { joined = SyncBlacklist(connection, stationDir, desk, *greeting); });
    if (!joined.ok()) {
        std::fprintf(stderr, "join failed: %s\n", joined.failure.reason.c_str());
        return 1;
    }
    const double idle = Measure(200, [&] { CatchUpBlacklist(connection, stationDir); });
    long long number = 0;
    const double oneEvent = Measure(20, [&] {
        connection.exec("SELECT vossa.vossa_blacklist_add($1, 'x', NULL)",
                        {PgParam::Text("92010219900" + std::to_string(1000000 + ++number))});
        CatchUpBlacklist(connection, stationDir);
    });
    long long copied = 0;
    const double fullCopy = Measure(20, [&] {
        copied = PayloadBytes(connection.exec("SELECT id_number, value FROM vossa.vossa_blacklist"));
    });

    std::printf("blacklist of %lld entries, one desk following the store's history:\n", entries);
    std::printf("  %-34s %9.1f ms  once, when a desk joins\n", "join (the list and its position)", join);
    std::printf("  %-34s %9.2f ms  every %.0f s with the greeting: no entry sent\n",
                "check, nothing new", idle, kCheckPeriodS);
    std::printf("  %-34s %9.2f ms  the manager's add, then the desk's catch-up (one entry sent, the desk's file\n"
                "  %-34s               rewritten)\n",
                "one new entry", oneEvent, "");
    std::printf("  %-34s %9.1f ms  %lld bytes of entries: every %.0f s this was %.0f bytes/s per desk\n",
                "floor: the whole list copied", fullCopy, copied, kFullCopyPeriodS, copied / kFullCopyPeriodS);
    std::printf("  an idle desk's checks cost %.4f of the whole list's copies in server time\n",
                (idle / kCheckPeriodS) / (fullCopy / kFullCopyPeriodS));
    return 0;
}
