// The figures' one call to the server, its rows read into the figures.
#include "store/query/store_figures.h"

#include "common/record/card_layout.h"
#include "platform/gbk.h"
#include "store/pg/pg_connection.h"
#include "store/query/standby_access.h"
#include "store/query/store_access_log.h"

#include <charconv>
#include <string_view>

namespace {

SystemTime TimeOf(Day day, uint16_t hour, uint16_t minute, uint16_t second)
{
    const std::chrono::year_month_day date{day};
    return SystemTime{uint16_t(int(date.year())), uint16_t(unsigned(date.month())), 0, uint16_t(unsigned(date.day())),
                      hour, minute, second, 0};
}

// Adds one row of the function's answer to the figures (a row that names no day of the
// period or no hour adds nothing).
void AddRow(ReadFigures& figures, std::string_view figure, const std::string& item, long long reads)
{
    if (figure == "day" || figure == "hits" || figure == "flagged") {
        const std::optional<Day> day = ParseDayText(item);
        DayFigures* counts = day ? figures.At(*day) : nullptr;
        if (counts)
            (figure == "day" ? counts->reads : figure == "hits" ? counts->hits : counts->doubted) = reads;
    } else if (figure == "hour") {
        int hour = -1;
        std::from_chars(item.data(), item.data() + item.size(), hour);
        if (hour >= 0 && hour <= 23)
            figures.hours[size_t(hour)] = reads;
    } else if (figure == "station") {
        figures.stations[item] = reads;
    } else if (figure == "kind") {
        // The store keeps the resident card's kind empty, other kinds as their character.
        figures.kinds[item.empty() ? kResidentKind : item[0]] += reads;
    } else if (figure == "nationality") {
        figures.nationalities[item] = reads;
    }
}

} // namespace

std::string StoreFigureCriteriaText(const StoreFigureCriteria& criteria)
{
    StoreQueryCriteria words;
    words.start = TimeOf(criteria.first, 0, 0, 0);
    words.end = TimeOf(criteria.last, 23, 59, 59);
    words.station = criteria.station;
    return StoreCriteriaText(words);
}

std::optional<ReadFigures> LoadStoreFigures(PgConnection& connection, const StoreFigureCriteria& criteria)
{
    const PgParam station = criteria.station.empty() ? PgParam::Null() : PgParam::Text(Utf8FromGbk(criteria.station));
    const PgParam words = PgParam::Text(StoreFigureCriteriaText(criteria));
    // On a standby the line goes to the primary first: the criteria and the station, as the
    // function logs them.
    const std::optional<long long> line =
        OpenAccessLine(connection, {PgParam::Text("figures"), PgParam::Text(criteria.desk), words, PgParam::Null(),
                                    PgParam::Null(), PgParam::Null(), PgParam::Null(), PgParam::Null(), station,
                                    PgParam::Text("")});
    if (!line)
        return std::nullopt;
    const PgResult result =
        connection.exec("SELECT figure, item, reads FROM vossa.vossa_read_figures($1, $2, $3::date, $4::date, $5)",
                        {PgParam::Text(criteria.desk), words, PgParam::Text(DayText(criteria.first)),
                         PgParam::Text(DayText(criteria.last)), station});
    if (!result.ok())
        return std::nullopt;
    CompleteAccessLine(connection, *line, 0);
    ReadFigures figures = EmptyFigures(criteria.first, criteria.last);
    figures.hitsAndClocks = true;
    for (int row = 0; row < result.rows(); ++row)
        AddRow(figures, result.text(row, 0), result.text(row, 1), result.integer(row, 2));
    return figures;
}
