// The viewer's queries. The WHERE clause is put together from fixed pieces, one per
// criterion given, so that the server can use the index of that criterion; every value
// is a bound parameter.
#include "store_query.h"

#include "gbk.h"
#include "pg_connection.h"
#include "store_reads.h"

#include <algorithm>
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

// The sex filter as the reads hold it; null for none.
const char* SexText(const StoreQueryCriteria& criteria)
{
    return criteria.sex == 1 ? "男" : criteria.sex == 2 ? "女" : nullptr;
}

// The time window to the second: from the start's second to the end of the end's second.
Filter MakeFilter(const StoreQueryCriteria& criteria)
{
    Filter filter;
    filter.params = {PgParam::Text(StoreSecondText(criteria.start)), PgParam::Text(StoreSecondText(criteria.end))};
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
    if (const char* sex = SexText(criteria))
        filter.add("sex", sex);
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
    read.readAt = result.text(row, 6);
    read.station = GbkFromUtf8(result.text(row, 1));
    const std::string stamp = PgBytea(result.text(row, 2));
    if (stamp.size() == sizeof read.stamp)
        std::memcpy(&read.stamp, stamp.data(), sizeof read.stamp);
    std::string message = PgBytea(result.text(row, 3));
    message.resize(kBaseMessageSize, '\0');
    // A text no layout reads leaves the record empty but for its kind: the row still shows
    // that the read is there.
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

enum class Direction { Forward, Backward };

// A page of matches next to the key (from the first match when there is none) in the
// direction given, handed back in time order. Backwards the server walks the same index
// from the other end and the page is turned round here, so either way a page costs the
// same at any depth.
std::optional<std::vector<StoreReadRow>> LoadPage(PgConnection& connection, const StoreQueryCriteria& criteria,
                                                  const StoreReadKey* key, Direction direction, int limit)
{
    const bool forward = direction == Direction::Forward;
    Filter filter = MakeFilter(criteria);
    std::string sql = kRowColumns + filter.where;
    if (key) {
        filter.params.push_back(PgParam::Text(key->readAt));
        filter.params.push_back(PgParam::Text(std::to_string(key->id)));
        sql += std::string(" AND (read_at, id) ") + (forward ? ">" : "<") + " ($" +
               std::to_string(filter.params.size() - 1) + "::timestamp, $" + std::to_string(filter.params.size()) +
               "::bigint)";
    }
    sql += forward ? " ORDER BY read_at, id" : " ORDER BY read_at DESC, id DESC";
    sql += " LIMIT " + std::to_string(limit);
    auto rows = LoadRows(connection, sql, filter.params);
    if (rows && !forward)
        std::reverse(rows->begin(), rows->end());
    return rows;
}

} // namespace

std::string StoreSecondText(const SystemTime& time)
{
    SystemTime whole = time;
    whole.wMilliseconds = 0;
    return ServerTimeText(whole).substr(0, 19);
}

std::optional<long long> LastStoreReadId(PgConnection& connection)
{
    const PgResult result = connection.exec("SELECT coalesce(max(id), 0) FROM vossa_reads");
    if (!result.ok() || result.rows() != 1)
        return std::nullopt;
    return result.integer(0, 0);
}

std::optional<long long> CountStoreReads(PgConnection& connection, const StoreQueryCriteria& criteria)
{
    PgResult result;
    if (criteria.name.empty() && criteria.idNumber.empty()) {
        // The server adds up its per-day summary over the whole days of the window and
        // counts only the partial days at its edges on the table, so a month or a year
        // costs what a day does.
        const char* sex = SexText(criteria);
        result = connection.exec(
            "SELECT vossa_count_reads($1::timestamp, $2::timestamp + interval '1 second', $3, $4, $5::boolean)",
            {PgParam::Text(StoreSecondText(criteria.start)), PgParam::Text(StoreSecondText(criteria.end)),
             criteria.station.empty() ? PgParam::Null() : PgParam::Text(Utf8FromGbk(criteria.station)),
             sex ? PgParam::Text(sex) : PgParam::Null(), PgParam::Text(criteria.flaggedOnly ? "true" : "false")});
    } else {
        // A name or an ID number has few reads, found by its own index.
        const Filter filter = MakeFilter(criteria);
        result = connection.exec(("SELECT count(*) FROM vossa_reads" + filter.where).c_str(), filter.params);
    }
    if (!result.ok() || result.rows() != 1)
        return std::nullopt;
    return result.integer(0, 0);
}

std::optional<std::vector<StoreReadRow>> LoadStoreReadsAfter(PgConnection& connection,
                                                             const StoreQueryCriteria& criteria,
                                                             const std::optional<StoreReadKey>& after, int limit)
{
    return LoadPage(connection, criteria, after ? &*after : nullptr, Direction::Forward, limit);
}

std::optional<std::vector<StoreReadRow>> LoadStoreReadsBefore(PgConnection& connection,
                                                              const StoreQueryCriteria& criteria,
                                                              const StoreReadKey& before, int limit)
{
    return LoadPage(connection, criteria, &before, Direction::Backward, limit);
}

bool VisitStoreReads(PgConnection& connection, const StoreQueryCriteria& criteria,
                     const std::function<void(const StoreReadRow&)>& visit)
{
    std::optional<StoreReadKey> last;
    for (;;) {
        const auto slice = LoadStoreReadsAfter(connection, criteria, last, kExportSlice);
        if (!slice)
            return false;
        for (const StoreReadRow& read : *slice)
            visit(read);
        if (slice->size() < static_cast<size_t>(kExportSlice))
            return true;
        last = KeyOf(slice->back());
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
