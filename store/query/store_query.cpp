// The viewer's queries, through the store's functions (the server puts the WHERE clause
// together from fixed pieces, one per criterion given); every value is a bound parameter.
#include "store/query/store_query.h"

#include "platform/gbk.h"
#include "store/data/store_reads.h"
#include "store/pg/pg_connection.h"
#include "store/query/standby_access.h"
#include "store/query/store_access_log.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kExportSlice = 2000;

// The sex filter as the reads hold it; null for none.
const char* SexText(const StoreQueryCriteria& criteria)
{
    return criteria.sex == 1 ? "男" : criteria.sex == 2 ? "女" : nullptr;
}

PgParam TextOrNull(const std::string& gbk) { return gbk.empty() ? PgParam::Null() : PgParam::Text(Utf8FromGbk(gbk)); }

// The criteria as the store's functions take them, from p_desk on: the desk label and the
// criteria's words for the access log, the window to the second (from the start's second
// to the end of the end's second), the Chinese name with the English name as typed
// without blanks in any case, the ID number, the sex, the station and the doubted flag.
std::vector<PgParam> CriteriaParams(const StoreQueryCriteria& criteria)
{
    const char* sex = SexText(criteria);
    return {PgParam::Text(criteria.desk),
            PgParam::Text(StoreCriteriaText(criteria)),
            PgParam::Text(StoreSecondText(criteria.start)),
            PgParam::Text(StoreSecondText(criteria.end)),
            TextOrNull(criteria.name),
            criteria.name.empty() ? PgParam::Null() : PgParam::Text(EnglishNameKey(Utf8FromGbk(criteria.name))),
            TextOrNull(criteria.idNumber),
            sex ? PgParam::Text(sex) : PgParam::Null(),
            TextOrNull(criteria.station),
            PgParam::Text(criteria.flaggedOnly ? "true" : "false")};
}

// The access-log line's words for a walk of the reads (standby_access.h).
std::vector<PgParam> LineParams(std::string_view action, const StoreQueryCriteria& criteria, const std::string& reason)
{
    std::vector<PgParam> logged = CriteriaParams(criteria);
    return {PgParam::Text(action), logged[0], logged[1], logged[2], logged[3], logged[6], logged[4], logged[7],
            logged[8], PgParam::Text(reason)};
}

// The same parameters' types in the functions' calls ($3 and $4 are the window's ends,
// a second apart at the end).
constexpr const char* kCriteriaArguments =
    "$1, $2, $3::timestamp, $4::timestamp + interval '1 second', $5, $6, $7, $8, $9, $10::boolean";

// A read's columns as the store's functions answer them, from the given column on.
StoreReadRow RowAt(const PgResult& result, int row, int first)
{
    StoreReadRow read;
    read.id = result.integer(row, first);
    read.station = GbkFromUtf8(result.text(row, first + 1));
    const std::string stamp = PgBytea(result.text(row, first + 2));
    if (stamp.size() == sizeof read.stamp)
        std::memcpy(&read.stamp, stamp.data(), sizeof read.stamp);
    std::string message = PgBytea(result.text(row, first + 3));
    message.resize(kBaseMessageSize, '\0');
    DecodeBaseMessage(read.record, reinterpret_cast<const uint8_t*>(message.data()));
    CopyGbk(read.record.latestAddress, sizeof read.record.latestAddress, GbkFromUtf8(result.text(row, first + 4)));
    read.hasPhoto = result.text(row, first + 5) == "t";
    read.readAt = result.text(row, first + 6);
    read.clockFlag = result.text(row, first + 7) == "t";
    return read;
}

std::vector<StoreReadRow> RowsOf(const PgResult& result)
{
    std::vector<StoreReadRow> rows;
    for (int row = 0; row < result.rows(); ++row)
        rows.push_back(RowAt(result, row, 0));
    return rows;
}

// The server's name of a sort column.
const char* SortColumnName(StoreSortColumn column)
{
    switch (column) {
    case StoreSortColumn::Time:
        return "read_at";
    case StoreSortColumn::Name:
        return "name";
    case StoreSortColumn::Sex:
        return "sex";
    case StoreSortColumn::IdNumber:
        return "id_number";
    case StoreSortColumn::LatestAddress:
        return "latest_address";
    case StoreSortColumn::Station:
        return "station";
    case StoreSortColumn::Clock:
        return "clock_flag";
    case StoreSortColumn::CardKind:
        return "card_kind";
    case StoreSortColumn::EnglishName:
        return "english_name";
    case StoreSortColumn::Nationality:
        return "nationality";
    }
    return "read_at";
}

} // namespace

std::string StoreSecondText(const SystemTime& time)
{
    SystemTime whole = time;
    whole.wMilliseconds = 0;
    return ServerTimeText(whole).substr(0, 19);
}

std::optional<StoreQueryCount> QueryStoreReads(PgConnection& connection, const StoreQueryCriteria& criteria,
                                               int pageSize, std::vector<StoreReadRow>* firstPage)
{
    std::vector<PgParam> params = CriteriaParams(criteria);
    params.push_back(PgParam::Text(std::to_string(pageSize)));
    const PgResult result = connection.exec(
        (std::string("SELECT * FROM vossa.vossa_query_reads(") + kCriteriaArguments + ", $11::integer)").c_str(),
        params);
    // The first row holds the bound and the count, the page's rows follow.
    if (!result.ok() || result.rows() < 1)
        return std::nullopt;
    if (firstPage) {
        firstPage->clear();
        for (int row = 1; row < result.rows(); ++row)
            firstPage->push_back(RowAt(result, row, 2));
    }
    return StoreQueryCount{result.text(0, 1), result.integer(0, 0)};
}

std::optional<long long> OpenQueryAccessLine(PgConnection& connection, const StoreQueryCriteria& criteria)
{
    return OpenAccessLine(connection, LineParams("query", criteria, {}));
}

std::optional<long long> CountStoreReads(PgConnection& connection, const StoreQueryCriteria& criteria)
{
    const std::optional<long long> line = OpenQueryAccessLine(connection, criteria);
    if (!line)
        return std::nullopt;
    const std::optional<StoreQueryCount> counted = QueryStoreReads(connection, criteria, 0, nullptr);
    if (!counted)
        return std::nullopt;
    CompleteAccessLine(connection, *line, counted->total);
    return counted->total;
}

std::optional<std::vector<StoreReadRow>> LoadStorePage(PgConnection& connection, const StoreQueryCriteria& criteria,
                                                       const StorePageRequest& request)
{
    // The call of vossa_page_reads; backwards the server walks the same index from the other
    // end and the page is turned round here, so either way a page costs the same at any depth.
    std::vector<PgParam> params = CriteriaParams(criteria);
    params.insert(params.begin(), PgParam::Text("page"));
    params.push_back(criteria.snapshot.empty() ? PgParam::Null() : PgParam::Text(criteria.snapshot));
    params.push_back(request.key ? PgParam::Text(request.key->readAt) : PgParam::Null());
    params.push_back(request.key ? PgParam::Text(std::to_string(request.key->id)) : PgParam::Null());
    params.push_back(PgParam::Text(request.backward ? "true" : "false"));
    params.push_back(PgParam::Text(std::to_string(request.limit)));
    params.push_back(PgParam::Text(SortColumnName(request.order.column)));
    params.push_back(PgParam::Text(request.order.descending ? "true" : "false"));
    params.push_back(PgParam::Text(std::to_string(request.skip)));
    const std::optional<long long> line = OpenAccessLine(connection, LineParams("page", criteria, {}));
    if (!line)
        return std::nullopt;
    const PgResult result =
        connection.exec("SELECT * FROM vossa.vossa_page_reads($1, $2, $3, $4::timestamp, $5::timestamp + "
                        "interval '1 second', $6, $7, $8, $9, $10, $11::boolean, $12::pg_snapshot, $13::timestamp, "
                        "$14::bigint, $15::boolean, $16::integer, p_sort => $17, p_descending => $18::boolean,"
                        " p_offset => $19::bigint)",
                        params);
    if (!result.ok())
        return std::nullopt;
    CompleteAccessLine(connection, *line, result.rows());
    std::vector<StoreReadRow> rows = RowsOf(result);
    if (request.backward)
        std::reverse(rows.begin(), rows.end());
    return rows;
}

std::optional<std::vector<StoreReadRow>> LoadStoreReadsAfter(PgConnection& connection,
                                                             const StoreQueryCriteria& criteria,
                                                             const std::optional<StoreReadKey>& after, int limit)
{
    return LoadStorePage(connection, criteria, StorePageRequest{.order = {}, .key = after, .limit = limit});
}

std::optional<std::vector<StoreReadRow>> LoadStoreReadsBefore(PgConnection& connection,
                                                              const StoreQueryCriteria& criteria,
                                                              const StoreReadKey& before, int limit)
{
    return LoadStorePage(connection, criteria, StorePageRequest{.order = {}, .key = before, .backward = true, .limit = limit});
}

bool VisitStoreReads(PgConnection& connection, const StoreQueryCriteria& criteria,
                     const std::function<void(const StoreReadRow&)>& visit, const std::string& reason)
{
    // One call of the export's function (its one line in the log) behind a cursor, read a
    // slice at a time, so that neither side holds the whole result in one answer.
    const std::optional<long long> line = OpenAccessLine(connection, LineParams("export", criteria, reason));
    if (!line || !connection.execScript("BEGIN").ok())
        return false;
    long long visited = 0;
    const auto walked = [&] {
        std::vector<PgParam> params = CriteriaParams(criteria);
        params.push_back(criteria.snapshot.empty() ? PgParam::Null() : PgParam::Text(criteria.snapshot));
        params.push_back(PgParam::Text(reason));
        const std::string declare = std::string("DECLARE vossa_export NO SCROLL CURSOR FOR SELECT * FROM "
                                                "vossa.vossa_page_reads('export', ") +
                                    kCriteriaArguments + ", $11::pg_snapshot, NULL, NULL, false, NULL, $12)";
        if (!connection.exec(declare.c_str(), params).ok())
            return false;
        const std::string fetch = "FETCH " + std::to_string(kExportSlice) + " FROM vossa_export";
        for (;;) {
            const PgResult slice = connection.exec(fetch.c_str());
            if (!slice.ok())
                return false;
            for (int row = 0; row < slice.rows(); ++row)
                visit(RowAt(slice, row, 0));
            visited += slice.rows();
            if (slice.rows() < kExportSlice)
                return true;
        }
    };
    if (!walked() || !connection.execScript("COMMIT").ok()) {
        connection.execScript("ROLLBACK");
        return false;
    }
    CompleteAccessLine(connection, *line, visited);
    return true;
}

std::optional<LatestStoreRead> LoadLatestStoreRead(PgConnection& connection, const std::string& idNumber,
                                                   const std::string& desk)
{
    const PgResult result = connection.exec("SELECT * FROM vossa.vossa_latest_read($1, $2)",
                                            {PgParam::Text(desk), PgParam::Text(Utf8FromGbk(idNumber))});
    if (!result.ok())
        return std::nullopt;
    LatestStoreRead latest;
    if (result.rows() == 1) {
        latest.read = RowAt(result, 0, 0);
        if (!result.isNull(0, 8))
            latest.photo = PgBytea(result.text(0, 8));
    }
    return latest;
}

std::optional<std::string> LoadStoreReadPhoto(PgConnection& connection, long long id, const std::string& desk)
{
    // The server's own words for a photo's line.
    const std::optional<long long> line =
        OpenAccessLine(connection, {PgParam::Text("photo"), PgParam::Text(desk), PgParam::Text("read " + std::to_string(id)),
                                    PgParam::Null(), PgParam::Null(), PgParam::Null(), PgParam::Null(), PgParam::Null(),
                                    PgParam::Null(), PgParam::Text("")});
    if (!line)
        return std::nullopt;
    const PgResult result = connection.exec("SELECT vossa.vossa_read_photo($1, $2::bigint)",
                                            {PgParam::Text(desk), PgParam::Text(std::to_string(id))});
    if (!result.ok())
        return std::nullopt;
    const bool found = result.rows() == 1 && !result.isNull(0, 0);
    CompleteAccessLine(connection, *line, found ? 1 : 0);
    return found ? PgBytea(result.text(0, 0)) : std::string();
}

std::optional<std::vector<std::string>> LoadStoreStations(PgConnection& connection)
{
    const PgResult result = connection.exec("SELECT * FROM vossa.vossa_stations()");
    if (!result.ok())
        return std::nullopt;
    std::vector<std::string> stations;
    for (int row = 0; row < result.rows(); ++row)
        stations.push_back(GbkFromUtf8(result.text(row, 0)));
    return stations;
}
