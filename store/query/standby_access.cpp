// Writing a standby's read's line on the primary.
#include "store/query/standby_access.h"

#include <chrono>
#include <thread>

namespace {

// How long the standby may take to receive the line (replication a little behind), and how
// often it is asked meanwhile.
constexpr auto kArrivalWait = std::chrono::seconds(10);
constexpr auto kArrivalPoll = std::chrono::milliseconds(5);

} // namespace

std::optional<long long> OpenAccessLine(PgConnection& connection, const std::vector<PgParam>& params)
{
    if (!connection.onStandby())
        return 0;
    PgConnection& primary = connection.primary();
    const PgResult written = primary.exec("SELECT vossa.vossa_access_line($1, $2, $3, $4::timestamp, $5::timestamp +"
                                          " interval '1 second', $6, $7, $8, $9, $10)",
                                          params);
    if (!written.ok() || written.rows() != 1) {
        connection.adoptFailure(primary);
        return std::nullopt;
    }
    const std::string line = written.text(0, 0);
    const auto end = std::chrono::steady_clock::now() + kArrivalWait;
    for (;;) {
        const PgResult arrived = connection.exec(
            "SELECT vossa.vossa_access_line_arrived($1::text::bigint), set_config('vossa.access_line', $1::text, false)",
            {PgParam::Text(line)});
        if (!arrived.ok())
            return std::nullopt;
        if (arrived.text(0, 0) == "t")
            return std::stoll(line);
        if (std::chrono::steady_clock::now() >= end) {
            connection.noteFailure("the standby has not received the access log's line in time: "
                                   "its replication is behind");
            return std::nullopt;
        }
        std::this_thread::sleep_for(kArrivalPoll);
    }
}

void CompleteAccessLine(PgConnection& connection, long long line, long long rows)
{
    if (line == 0)
        return;
    // The line is there whatever happens here; only its count would be missing ("?").
    connection.primary().exec("SELECT vossa.vossa_complete_access($1::bigint, $2::bigint)",
                              {PgParam::Text(std::to_string(line)), PgParam::Text(std::to_string(rows))});
}
