// list-desks: every desk the store knows, with what an administrator checks first.
#include "storeadmin/admin_verbs.h"

#include "store/pg/pg_connection.h"
#include "store/data/store_desk.h"
#include "storeadmin/text_table.h"

#include <cstdio>
#include <cstdlib>

namespace {

// A clock offset in seconds as "+42s", "-7m05s" or "+3h02m", with "*" when the desk's
// reads are flagged for it.
std::string OffsetText(long long seconds)
{
    // The sign is taken off first so that the divisions below work on a positive number. For -425
    // the sign is '-' and the magnitude 425, which gives 425 / 60 = 7 and 425 % 60 = 5, printed
    // "-7m05s". Zero counts as positive and prints "+0s".
    const char sign = seconds < 0 ? '-' : '+';
    const long long magnitude = std::llabs(seconds);
    // Only the two largest units are shown: from an hour up the seconds are dropped, so 10979
    // seconds prints "+3h03m" only once it reaches 10980, and "+3h02m" until then.
    char text[48];
    if (magnitude >= 3600)
        std::snprintf(text, sizeof text, "%c%lldh%02lldm", sign, magnitude / 3600, magnitude % 3600 / 60);
    else if (magnitude >= 60)
        std::snprintf(text, sizeof text, "%c%lldm%02llds", sign, magnitude / 60, magnitude % 60);
    else
        std::snprintf(text, sizeof text, "%c%llds", sign, magnitude);
    // The limit is in milliseconds and the offset in seconds, hence the factor of 1000. An offset
    // of exactly the limit gets no mark.
    return std::string(text) + (magnitude * 1000 > kClockSkewLimitMs ? " *" : "");
}

} // namespace

int RunListDesks(PgConnection& connection)
{
    // StoreReady has already said what to run, so only the exit status is left to give.
    if (!StoreReady(connection))
        return kExitRefused;
    // The code below reads the columns by position, 0 to 6, so a change to this list must be made
    // there too. The offset is an interval, rounded to whole seconds and cast to bigint so that it
    // can be read as an integer. Ordering by desk_id after the label keeps desks with equal labels
    // in a steady order.
    const PgResult desks = connection.exec(
        "SELECT d.desk_id, d.label, d.login, to_char(d.last_contact, 'YYYY-MM-DD HH24:MI:SSOF'), d.waiting,"
        " round(extract(epoch FROM d.clock_offset))::bigint,"
        " d.reads"
        " FROM vossa.vossa_desks d ORDER BY d.label, d.desk_id");
    if (!desks.ok())
        return Refused(StatementFailure(desks));
    std::vector<std::vector<std::string>> rows;
    bool skewed = false;
    for (int row = 0; row < desks.rows(); ++row) {
        const std::string offset = OffsetText(desks.integer(row, 5));
        // The mark from OffsetText doubles as the signal for the footnote, so the skew limit is
        // tested in one place. One marked desk is enough, and the footnote is printed once however
        // many there are.
        skewed = skewed || offset.ends_with("*");
        rows.push_back({desks.text(row, 0), desks.text(row, 1), desks.text(row, 2), desks.text(row, 3),
                        desks.text(row, 4), offset, desks.text(row, 6)});
    }
    // The headings, the cells of each row and the flags must agree in number and order, seven of
    // each. The flags are set for the three columns that hold quantities.
    std::fputs(TextTable({"desk id", "label", "login", "last contact", "waiting reads", "clock offset", "reads held"},
                         rows, {false, false, false, false, true, true, true})
                   .c_str(),
               stdout);
    std::printf("(%d desk%s)\n", desks.rows(), desks.rows() == 1 ? "" : "s");
    if (skewed)
        std::printf("* the desk's clock was off by more than 5 minutes at its last contact; its reads are "
                    "flagged until it is set right\n");
    // Reads with no desk_id belong to no row of the table above, so they are counted here by
    // station name. When there are none the loop prints nothing.
    const PgResult unclaimed =
        connection.exec("SELECT station, count(*) FROM vossa.vossa_reads WHERE desk_id IS NULL GROUP BY station ORDER BY 1");
    for (int row = 0; row < unclaimed.rows(); ++row)
        std::printf("%lld reads stored under the station name \"%s\" before desks had identities wait for that "
                    "desk's first connection\n",
                    unclaimed.integer(row, 1), unclaimed.text(row, 0).c_str());
    return kExitDone;
}
