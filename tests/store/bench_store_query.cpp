// Not a test: fills a server of its own with generated reads (10 million unless the first
// argument says otherwise) through the store's schema, then prints how long the viewer's
// queries take (count and first page, as a query shows them): one month and one name,
// one ID number, and one month of one station.
//
//   bench_store_query [reads]
#include "pg_test_server.h"

#include "card_fields.h"
#include "gbk.h"
#include "pg_connection.h"
#include "store_query.h"
#include "store_schema.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Reads every 6 seconds from 2024-01-01 across eight stations and 20,000 names.
constexpr const char* kFill =
    "INSERT INTO vossa_reads (station, stamp, read_at, base_message, name, sex, id_number)"
    " SELECT 'Gate ' || (g % 8), int8send(g) || int8send(0),"
    " timestamp '2024-01-01' + g * interval '6 seconds', $3::bytea,"
    " '测试' || (g * 7919 % 20000), CASE WHEN g % 2 = 1 THEN '男' ELSE '女' END,"
    " '9101021990' || lpad((g % 100000000)::text, 8, '0')"
    " FROM generate_series($1::bigint, $2::bigint) AS g";

double MedianQueryMs(PgConnection& connection, const StoreQueryCriteria& criteria, long long* found)
{
    std::vector<double> times;
    for (int run = 0; run < 7; ++run) {
        const auto start = Clock::now();
        const auto count = CountStoreReads(connection, criteria);
        const auto page = LoadStoreReads(connection, criteria, 0, 40);
        times.push_back(Ms(Clock::now() - start));
        *found = count && page ? *count : -1;
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char* argv[])
{
    const long long total = argc > 1 ? std::atoll(argv[1]) : 10000000;
    PgTestServer server;
    if (!server.error().empty()) {
        std::fprintf(stderr, "%s\n", server.error().c_str());
        return 1;
    }
    PgConnection connection(server.connection());
    if (!connection.connected() || !UpgradeStoreSchema(connection).ok()) {
        std::fprintf(stderr, "no store schema\n");
        return 1;
    }
    CardFields fields{"测试1", "1", "01", "19900101", "云溪省青禾市", "910102199001010011", "青禾市公安局",
                      "20150601", "20350601"};
    const BuiltMessage message = BuildBaseMessage(fields);
    const std::string block(reinterpret_cast<const char*>(message.bytes.data()), message.bytes.size());

    const auto fillStart = Clock::now();
    constexpr long long kBatch = 1000000;
    for (long long first = 1; first <= total; first += kBatch) {
        const long long last = std::min(total, first + kBatch - 1);
        const PgResult result = connection.exec(
            kFill, {PgParam::Text(std::to_string(first)), PgParam::Text(std::to_string(last)), PgParam::Binary(block)});
        if (!result.ok()) {
            std::fprintf(stderr, "fill failed: %s\n", result.error().c_str());
            return 1;
        }
        std::printf("filled %lld reads (%.0f s)\n", last, Ms(Clock::now() - fillStart) / 1000);
        std::fflush(stdout);
    }
    connection.exec("VACUUM ANALYZE vossa_reads");

    StoreQueryCriteria month;
    month.start = SystemTime{2024, 6, 0, 1, 0, 0, 0, 0};
    month.end = SystemTime{2024, 6, 0, 30, 23, 59, 59, 0};
    StoreQueryCriteria monthName = month;
    monthName.name = GbkFromUtf8("测试4242");
    StoreQueryCriteria idNumber;
    idNumber.start = SystemTime{2000, 1, 0, 1, 0, 0, 0, 0};
    idNumber.end = SystemTime{2100, 1, 0, 1, 0, 0, 0, 0};
    idNumber.idNumber = "910102199000424242";
    StoreQueryCriteria monthStation = month;
    monthStation.station = "Gate 3";

    struct Query {
        const char* what;
        const StoreQueryCriteria& criteria;
    };
    std::printf("%lld reads; median of 7 runs, count plus first page of 40:\n", total);
    for (const Query& query : {Query{"one month, one name", monthName}, Query{"one ID number", idNumber},
                               Query{"one month, one station", monthStation}}) {
        long long found = 0;
        const double ms = MedianQueryMs(connection, query.criteria, &found);
        std::printf("  %-24s %8.1f ms  (%lld reads match)\n", query.what, ms, found);
    }
    return 0;
}
