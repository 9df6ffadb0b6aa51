// The console's look at the hits and its decisions, through the store's functions.
#include "store/query/store_alerts.h"

#include "platform/gbk.h"
#include "store/pg/pg_connection.h"

namespace {

AlertRow RowAt(const PgResult& result, int row)
{
    AlertRow alert;
    alert.id = result.integer(row, 1);
    alert.sighting = result.text(row, 2) == "sighting";
    alert.deskId = result.text(row, 3);
    alert.station = GbkFromUtf8(result.text(row, 4));
    alert.readAt = result.text(row, 5);
    std::string message = PgBytea(result.text(row, 7));
    message.resize(kBaseMessageSize, '\0');
    DecodeBaseMessage(alert.record, reinterpret_cast<const uint8_t*>(message.data()));
    alert.photo = PgBytea(result.text(row, 8));
    alert.entryValue = GbkFromUtf8(result.text(row, 9));
    alert.entryListed = result.text(row, 10) == "t";
    alert.otherDeskId = result.text(row, 11);
    alert.otherStation = GbkFromUtf8(result.text(row, 12));
    alert.otherReadAt = result.text(row, 13);
    alert.otherPhoto = PgBytea(result.text(row, 14));
    alert.decision = {VerdictNamed(result.text(row, 15)), result.text(row, 16),
                      result.integer(row, 17), GbkFromUtf8(result.text(row, 18))};
    return alert;
}

} // namespace

std::optional<AlertLook> LoadAlerts(PgConnection& connection, const std::string& desk, const std::string& day,
                                    const std::string& since, int limit)
{
    const PgResult result = connection.exec(
        "SELECT * FROM vossa.vossa_alert_hits($1, $2::date, $3::pg_snapshot, $4::integer)",
        {PgParam::Text(desk), day.empty() ? PgParam::Null() : PgParam::Text(day),
         since.empty() ? PgParam::Null() : PgParam::Text(since), PgParam::Text(std::to_string(limit))});
    if (!result.ok() || result.rows() < 1)
        return std::nullopt;
    AlertLook look;
    look.snapshot = result.text(0, 0);
    for (int row = 1; row < result.rows(); ++row)
        look.rows.push_back(RowAt(result, row));
    return look;
}

std::optional<DecideAnswer> DecideAlert(PgConnection& connection, const std::string& desk, long long id,
                                        HitDecision::Verdict verdict, const std::string& note)
{
    const PgResult result =
        connection.exec("SELECT decided, decision, decided_by, decided_at_ms, note FROM vossa.vossa_decide_hit($1, $2, $3, $4)",
                        {PgParam::Text(desk), PgParam::Text(std::to_string(id)), PgParam::Text(VerdictName(verdict)),
                         PgParam::Text(Utf8FromGbk(note))});
    if (!result.ok() || result.rows() != 1)
        return std::nullopt;
    return DecideAnswer{result.text(0, 0) == "t",
                        {VerdictNamed(result.text(0, 1)), result.text(0, 2), result.integer(0, 3),
                         GbkFromUtf8(result.text(0, 4))}};
}
