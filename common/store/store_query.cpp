// The viewer's queries. The WHERE clause is put together from fixed pieces, one per
// criterion given, so that the server can use the index of that criterion; every value
// is a bound parameter.
#include "store_query.h"

#include "gbk.h"
#include "pg_connection.h"
#include "store_reads.h"

#include <cstring>

namespace {

constexpr int kExportSlice = 2000;

struct Filter {
    std::string where;
    std::vector<PgParam> params;

    void add(const char* column, std::string value)
    {
        params.push_back(PgParam::Text(std::move(value)));
        where += std::string(" AND ") + column + " = $" + std::to_string(params.size());
    }
};

// The time window to the second: from the start's second to the end of the end's second.
std::string SecondText(const SystemTime& time)
{
    SystemTime whole = time;
    whole.wMilliseconds = 0;
    return ServerTimeText(whole);
}

Filter MakeFilter(const StoreQueryCriteria& criteria)
{
    Filter filter;
    filter.params = {PgParam::Text(SecondText(criteria.start)), PgParam::Text(SecondText(criteria.end))};
    filter.where = " WHERE read_at >= $1::timestamp AND read_at < $2::timestamp + interval '1 second'";
    if (!criteria.name.empty()) {
        // The Chinese name, or the English name as typed without blanks, in any case.
        filter.params.push_back(PgParam::Text(Utf8FromGbk(criteria.name)));
        filter.params.push_back(PgParam::Text(EnglishNameKey(Utf8FromGbk(criteria.name))));
        filter.where += " AND (name = $" + std::to_string(filter.params.size() - 1) + " OR english_name = $" +
                        std::to_string(filter.params.size()) + ")";
    }
    if (!criteria.idNumber.empty())
        filter.add("id_number", Utf8FromGbk(criteria.idNumber));
    if (criteria.sex == 1 || criteria.sex == 2)
        filter.add("sex", criteria.sex == 1 ? "男" : "女");
    if (!criteria.station.empty())
        filter.add("station", Utf8FromGbk(criteria.station));
    if (criteria.flaggedOnly)
        filter.where += " AND clock_flag";
    if (criteria.upToId) {
        filter.params.push_back(PgParam::Text(std::to_string(*criteria.upToId)));
        filter.where += " AND id <= $" + std::to_string(filter.params.size()) + "::bigint";
    }
    return filter;
}

// The time's text has a name of its own: named read_at it would be what ORDER BY read_at
// sorts by, and a sort of the text can use no index, so every match would be fetched and
// sorted for a page of forty.
constexpr const char* kRowColumns =
    "SELECT id, station, stamp, base_message, latest_address, photo IS NOT NULL, read_at::text AS read_at_text,"
    " clock_flag"
    " FROM vossa_reads";

StoreReadRow RowAt(const PgResult& result, int row)
{
    StoreReadRow read;
    read.id = result.integer(row, 0);
    read.station = GbkFromUtf8(result.text(row, 1));
    const std::string stamp = PgBytea(result.text(row, 2));
    if (stamp.size() == sizeof read.stamp)
        std::memcpy(&read.stamp, stamp.data(), sizeof read.stamp);
    std::string message = PgBytea(result.text(row, 3));
    message.resize(kBaseMessageSize, '\0');
    DecodeBaseMessage(read.record, reinterpret_cast<const uint8_t*>(message.data()));
    CopyGbk(read.record.latestAddress, sizeof read.record.latestAddress, GbkFromUtf8(result.text(row, 4)));
    read.hasPhoto = result.text(row, 5) == "t";
    read.clockFlag = result.text(row, 7) == "t";
    return read;
}

// The reads a query of kRowColumns answers; nullopt when the server failed.
std::optional<std::vector<StoreReadRow>> LoadRows(PgConnection& connection, const std::string& sql,
                                                  const std::vector<PgParam>& params)
{
    const PgResult result = connection.exec(sql.c_str(), params);
    if (!result.ok())
        return std::nullopt;
    std::vector<StoreReadRow> rows;
    for (int row = 0; row < result.rows(); ++row)
        rows.push_back(RowAt(result, row));
    return rows;
}

} // namespace

std::optional<long long> LastStoreReadId(PgConnection& connection)
{
    const PgResult result = connection.exec("SELECT coalesce(max(id), 0) FROM vossa_reads");
    if (!result.ok() || result.rows() != 1)
        return std::nullopt;
    return result.integer(0, 0);
}

std::optional<long long> CountStoreReads(PgConnection& connection, const StoreQueryCriteria& criteria)
{
    const Filter filter = MakeFilter(criteria);
    const PgResult result = connection.exec(("SELECT count(*) FROM vossa_reads" + filter.where).c_str(), filter.params);
    if (!result.ok() || result.rows() != 1)
        return std::nullopt;
    return result.integer(0, 0);
}

std::optional<std::vector<StoreReadRow>> LoadStoreReads(PgConnection& connection,
                                                        const StoreQueryCriteria& criteria, long long offset,
                                                        int limit)
{
    Filter filter = MakeFilter(criteria);
    filter.params.push_back(PgParam::Text(std::to_string(limit)));
    filter.params.push_back(PgParam::Text(std::to_string(offset)));
    const std::string n = std::to_string(filter.params.size());
    const std::string sql = kRowColumns + filter.where + " ORDER BY read_at, id LIMIT $" +
                            std::to_string(filter.params.size() - 1) + " OFFSET $" + n;
    return LoadRows(connection, sql, filter.params);
}

bool VisitStoreReads(PgConnection& connection, const StoreQueryCriteria& criteria,
                     const std::function<void(const StoreReadRow&)>& visit)
{
    // Slices continue after the last read handed over (time, then number), so a slice
    // costs the same however far the export has come.
    std::string lastTime;
    long long lastId = 0;
    for (;;) {
        Filter filter = MakeFilter(criteria);
        std::string sql = kRowColumns + filter.where;
        if (!lastTime.empty()) {
            filter.params.push_back(PgParam::Text(lastTime));
            filter.params.push_back(PgParam::Text(std::to_string(lastId)));
            sql += " AND (read_at, id) > ($" + std::to_string(filter.params.size() - 1) + "::timestamp, $" +
                   std::to_string(filter.params.size()) + "::bigint)";
        }
        sql += " ORDER BY read_at, id LIMIT " + std::to_string(kExportSlice);
        const PgResult result = connection.exec(sql.c_str(), filter.params);
        if (!result.ok())
            return false;
        for (int row = 0; row < result.rows(); ++row) {
            const StoreReadRow read = RowAt(result, row);
            visit(read);
            lastId = read.id;
            lastTime = result.text(row, 6);
        }
        if (result.rows() < kExportSlice)
            return true;
    }
}

std::optional<std::vector<StoreReadRow>> LoadLatestStoreRead(PgConnection& connection, const std::string& idNumber)
{
    // The earlier of the desk's time and the server's receive time: a read dated ahead of
    // its arrival counts as made when it arrived. Reads from before desks sent their time
    // in UTC have only the desk's local time, taken in the server's time zone.
    return LoadRows(connection,
                    std::string(kRowColumns) +
                        " WHERE id_number = $1"
                        " ORDER BY least(coalesce(read_at_utc, read_at::timestamptz), received_at) DESC, id DESC LIMIT 1",
                    {PgParam::Text(Utf8FromGbk(idNumber))});
}

std::optional<std::string> LoadStoreReadPhoto(PgConnection& connection, long long id)
{
    const PgResult result =
        connection.exec("SELECT photo FROM vossa_reads WHERE id = $1", {PgParam::Text(std::to_string(id))});
    if (!result.ok())
        return std::nullopt;
    if (result.rows() != 1 || result.isNull(0, 0))
        return std::string();
    return PgBytea(result.text(0, 0));
}

std::optional<std::vector<std::string>> LoadStoreStations(PgConnection& connection)
{
    // The distinct stations by a walk down the station index, one probe per station, so
    // the list costs little however many reads there are.
    const PgResult result = connection.exec(
        "WITH RECURSIVE s(station) AS ("
        " (SELECT station FROM vossa_reads ORDER BY station LIMIT 1)"
        " UNION ALL SELECT (SELECT station FROM vossa_reads WHERE station > s.station ORDER BY station LIMIT 1)"
        " FROM s WHERE s.station IS NOT NULL)"
        " SELECT station FROM s WHERE station IS NOT NULL");
    if (!result.ok())
        return std::nullopt;
    std::vector<std::string> stations;
    for (int row = 0; row < result.rows(); ++row)
        stations.push_back(GbkFromUtf8(result.text(row, 0)));
    return stations;
}
