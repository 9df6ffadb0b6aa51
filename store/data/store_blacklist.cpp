// The blacklist on the server and its local mirror.
#include "store/data/store_blacklist.h"

#include "common/files/blacklist_file.h"
#include "platform/gbk.h"
#include "store/pg/pg_connection.h"

namespace {

// Reads and changes the blacklist on the server over the caller's connection, turning GBK into
// UTF-8 on the way out and back again on the way in. A number sent to the server first has a final
// x raised to X, because the statements compare numbers exactly. Changes go through server
// functions that answer true or false, and merging is a loop over the single add. A server failure
// comes back as nullopt or Failed, so that it is not mistaken for the answer no.
std::string UpperX(std::string_view number)
{
    std::string upper(number);
    if (!upper.empty() && upper.back() == 'x')
        upper.back() = 'X';
    return upper;
}

// An empty desk id goes out as SQL NULL, which keeps "no desk" apart from a real id.
PgParam DeskParam(const std::string& deskId) { return deskId.empty() ? PgParam::Null() : PgParam::Text(deskId); }

} // namespace

std::optional<std::vector<BlacklistLine>> LoadServerBlacklist(PgConnection& connection)
{
    const PgResult result = connection.exec("SELECT id_number, value FROM vossa.vossa_blacklist ORDER BY id_number");
    if (!result.ok())
        return std::nullopt;
    std::vector<BlacklistLine> lines;
    for (int row = 0; row < result.rows(); ++row)
        lines.push_back({GbkFromUtf8(result.text(row, 0)), GbkFromUtf8(result.text(row, 1))});
    return lines;
}

ServerAddResult AddServerBlacklistEntry(PgConnection& connection, const BlacklistLine& line, const std::string& deskId)
{
    const PgResult result = connection.exec(
        "SELECT vossa.vossa_blacklist_add($1, $2, $3)",
        {PgParam::Text(Utf8FromGbk(UpperX(line.number))), PgParam::Text(Utf8FromGbk(BlacklistOneLine(line.value))),
         DeskParam(deskId)});
    if (!result.ok() || result.rows() != 1)
        return ServerAddResult::Failed;
    // A boolean arrives as the text "t" or "f"; "f" means the number was there before.
    return result.text(0, 0) == "t" ? ServerAddResult::Added : ServerAddResult::AlreadyListed;
}

std::optional<int> MergeServerBlacklist(PgConnection& connection, const std::vector<BlacklistLine>& lines,
                                        const std::string& deskId)
{
    int added = 0;
    // One statement goes out per line, in order, so a number that stands twice in the lines counts
    // once: the second add finds it listed.
    for (const BlacklistLine& line : lines) {
        switch (AddServerBlacklistEntry(connection, line, deskId)) {
        case ServerAddResult::Added:
            ++added;
            break;
        case ServerAddResult::AlreadyListed:
            break;
        case ServerAddResult::Failed:
            // Stops at the first failure and drops the count. This function opens no transaction
            // around the loop, so a new run may meet lines added earlier, which then count as
            // already listed.
            return std::nullopt;
        }
    }
    return added;
}

std::optional<bool> FindServerBlacklistEntry(PgConnection& connection, std::string_view number)
{
    const PgResult result = connection.exec("SELECT 1 FROM vossa.vossa_blacklist WHERE id_number = $1",
                                            {PgParam::Text(Utf8FromGbk(UpperX(number)))});
    if (!result.ok())
        return std::nullopt;
    // The optional holds a value whenever the server answered, so callers must look at the bool
    // inside: a plain test of the optional is also true for an unlisted number.
    return result.rows() > 0;
}

std::optional<bool> DeleteServerBlacklistEntry(PgConnection& connection, std::string_view number,
                                               const std::string& deskId)
{
    const PgResult result = connection.exec("SELECT vossa.vossa_blacklist_delete($1, $2)",
                                            {PgParam::Text(Utf8FromGbk(UpperX(number))), DeskParam(deskId)});
    if (!result.ok() || result.rows() != 1)
        return std::nullopt;
    return result.text(0, 0) == "t";
}

std::optional<std::vector<BlacklistEvent>> LoadBlacklistHistory(PgConnection& connection, std::string_view number)
{
    // The left join keeps events that name no desk, and coalesce gives them an empty label.
    // Seconds times 1000 become whole milliseconds, so 12.345 s is read as 12345.
    const PgResult result = connection.exec(
        "SELECT e.seq, e.action = 'add', e.value, (extract(epoch FROM e.made_at) * 1000)::bigint, e.login,"
        " coalesce(d.label, '')"
        " FROM vossa.vossa_blacklist_events e LEFT JOIN vossa.vossa_desks d ON d.desk_id = e.desk_id"
        " WHERE e.id_number = $1 ORDER BY e.seq",
        {PgParam::Text(Utf8FromGbk(UpperX(number)))});
    if (!result.ok())
        return std::nullopt;
    std::vector<BlacklistEvent> events;
    for (int row = 0; row < result.rows(); ++row)
        events.push_back({result.integer(row, 0), result.text(row, 1) == "t", GbkFromUtf8(result.text(row, 2)),
                          result.integer(row, 3), result.text(row, 4), GbkFromUtf8(result.text(row, 5))});
    return events;
}

std::string BlacklistReasonOf(std::string_view value)
{
    // The first separator counts, so a reason may contain another one: in "YYYY-MM-DD hh:mm:ss ;
    // lost ; found" it stands at 19, and the text from 22 on is "lost ; found". The second byte of
    // a GBK character is 0x40 or higher, so the search cannot match inside one.
    const size_t separator = value.find(" ; ");
    return std::string(separator == std::string_view::npos ? value : value.substr(separator + 3));
}
