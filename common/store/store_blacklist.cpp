// The blacklist on the server and its local mirror.
#include "store_blacklist.h"

#include "blacklist_file.h"
#include "gbk.h"
#include "pg_connection.h"
#include "profile_file.h"
#include "profile_lines.h"

#include <algorithm>

namespace {

// Only a final x is raised: "123x" becomes "123X". Adding, finding, deleting and reading the
// history all pass the number through here, because the SQL compares it exactly; a path that
// skipped this step would miss entries typed with a small x.
std::string UpperX(std::string_view number)
{
    std::string upper(number);
    if (!upper.empty() && upper.back() == 'x')
        upper.back() = 'X';
    return upper;
}

// A number that reads back as the same key: no line break, no "=", not a section or
// comment line, not empty after trimming.
bool FitsAsKey(std::string_view number)
{
    return !number.empty() && number.find_first_of("\r\n=") == std::string_view::npos &&
           number.front() != '[' && number.front() != ';' && TrimProfileBlanks(number) == number;
}

// A missing desk is sent as SQL NULL, so that "none" is not mistaken for a desk whose id is an
// empty string.
PgParam DeskParam(const std::string& deskId) { return deskId.empty() ? PgParam::Null() : PgParam::Text(deskId); }

} // namespace

std::optional<std::vector<BlacklistLine>> LoadServerBlacklist(PgConnection& connection)
{
    const PgResult result = connection.exec("SELECT id_number, value FROM vossa_blacklist ORDER BY id_number");
    // The caller must tell nullopt from an empty list: the first means that the server did not
    // answer, the second that it holds no entries.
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
        "SELECT vossa_blacklist_add($1, $2, $3)",
        {PgParam::Text(Utf8FromGbk(UpperX(line.number))), PgParam::Text(Utf8FromGbk(BlacklistOneLine(line.value))),
         DeskParam(deskId)});
    if (!result.ok() || result.rows() != 1)
        return ServerAddResult::Failed;
    // Booleans arrive in PostgreSQL's text form, where true is "t".
    return result.text(0, 0) == "t" ? ServerAddResult::Added : ServerAddResult::AlreadyListed;
}

std::optional<int> MergeServerBlacklist(PgConnection& connection, const std::vector<BlacklistLine>& lines,
                                        const std::string& deskId)
{
    int added = 0;
    // Each line is a statement of its own and the first failure ends the loop. No transaction is
    // opened here, so unless the caller holds one, earlier additions stay: if the second of three
    // lines fails, the result is nullopt though the first was added. A rerun is harmless, as that
    // line then counts as already listed.
    for (const BlacklistLine& line : lines) {
        switch (AddServerBlacklistEntry(connection, line, deskId)) {
        case ServerAddResult::Added:
            ++added;
            break;
        case ServerAddResult::AlreadyListed:
            break;
        case ServerAddResult::Failed:
            return std::nullopt;
        }
    }
    return added;
}

std::optional<bool> FindServerBlacklistEntry(PgConnection& connection, std::string_view number)
{
    const PgResult result = connection.exec("SELECT 1 FROM vossa_blacklist WHERE id_number = $1",
                                            {PgParam::Text(Utf8FromGbk(UpperX(number)))});
    if (!result.ok())
        return std::nullopt;
    // The query selects a constant, so the presence of a row is the whole answer.
    return result.rows() > 0;
}

std::optional<bool> DeleteServerBlacklistEntry(PgConnection& connection, std::string_view number,
                                               const std::string& deskId)
{
    const PgResult result = connection.exec("SELECT vossa_blacklist_delete($1, $2)",
                                            {PgParam::Text(Utf8FromGbk(UpperX(number))), DeskParam(deskId)});
    if (!result.ok() || result.rows() != 1)
        return std::nullopt;
    return result.text(0, 0) == "t";
}

std::optional<std::vector<BlacklistEvent>> LoadBlacklistHistory(PgConnection& connection, std::string_view number)
{
    // The left join keeps events that have no desk or one not found in vossa_desks; an inner join
    // would drop them from the history. The epoch is in seconds, hence the factor 1000 for
    // milliseconds.
    const PgResult result = connection.exec(
        "SELECT e.seq, e.action = 'add', e.value, (extract(epoch FROM e.made_at) * 1000)::bigint, e.login,"
        " coalesce(d.label, '')"
        " FROM vossa_blacklist_events e LEFT JOIN vossa_desks d ON d.desk_id = e.desk_id"
        " WHERE e.id_number = $1 ORDER BY e.seq",
        {PgParam::Text(Utf8FromGbk(UpperX(number)))});
    if (!result.ok())
        return std::nullopt;
    std::vector<BlacklistEvent> events;
    // The braces fill BlacklistEvent by position, so the order of its fields, of these values and
    // of the selected columns must change together.
    for (int row = 0; row < result.rows(); ++row)
        events.push_back({result.integer(row, 0), result.text(row, 1) == "t", GbkFromUtf8(result.text(row, 2)),
                          result.integer(row, 3), result.text(row, 4), GbkFromUtf8(result.text(row, 5))});
    return events;
}

std::string BlacklistReasonOf(std::string_view value)
{
    // Only the first separator splits, and the 3 is its length: "2024-03-01 08:00:00 ; lost ;
    // again" gives "lost ; again".
    const size_t separator = value.find(" ; ");
    return std::string(separator == std::string_view::npos ? value : value.substr(separator + 3));
}

std::string MirrorBlacklistText(std::string_view fileBytes, const std::vector<BlacklistLine>& lines)
{
    std::string body;
    for (const BlacklistLine& line : lines) {
        if (FitsAsKey(line.number))
            body += line.number + "=" + BlacklistOneLine(line.value) + "\r\n";
    }
    const std::optional<ProfileSectionSpan> span = FindProfileSectionSpan(fileBytes, "BlackList");
    if (!span) {
        std::string text(fileBytes);
        if (!text.empty() && text.back() != '\n' && text.back() != '\r')
            text += "\r\n";
        return text + "[BlackList]\r\n" + body;
    }
    // A header on the file's last line, without a line end, gets one before the entries.
    std::string text(fileBytes.substr(0, span->body));
    if (span->body == fileBytes.size() && !text.empty() && text.back() != '\n' && text.back() != '\r')
        text += "\r\n";
    return text + body + std::string(fileBytes.substr(span->end));
}

bool MirrorBlacklistFile(const std::string& gbkPath, const std::vector<BlacklistLine>& lines)
{
    bool unchanged = false;
    const bool written = UpdateProfileFile(gbkPath.c_str(), [&](std::string_view bytes) -> std::optional<std::string> {
        std::string mirrored = MirrorBlacklistText(bytes, lines);
        unchanged = mirrored == bytes;
        if (unchanged)
            return std::nullopt;
        return mirrored;
    });
    return written || unchanged;
}
