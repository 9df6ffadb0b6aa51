// Raising hits and reading their decisions.
#include "store/data/store_hits.h"

#include "common/record/identity_record.h"
#include "platform/gbk.h"
#include "platform/systime.h"
#include "store/data/store_reads.h"
#include "store/pg/pg_connection.h"

#include <cstring>

// Sends a desk's blacklist hits to the server and fetches the decisions made on them. A hit is
// checked for size, decoded for its searchable texts and sent along with its raw bytes; the answer
// is a hit number, a lasting refusal or a failure to try again after. The numbers obtained this
// way are what the decision query asks about, and its verdict words are turned into the enum here.
// Any word but "pass" and "refuse", the empty one included, reads as open.
HitDecision::Verdict VerdictNamed(const std::string& name)
{
    if (name == "pass")
        return HitDecision::Verdict::Pass;
    if (name == "refuse")
        return HitDecision::Verdict::Refuse;
    return HitDecision::Verdict::Open;
}

const char* VerdictName(HitDecision::Verdict verdict)
{
    switch (verdict) {
    case HitDecision::Verdict::Pass: return "pass";
    case HitDecision::Verdict::Refuse: return "refuse";
    case HitDecision::Verdict::Open: break;
    }
    return "";
}

RaisedHit RaiseStoreHit(PgConnection& connection, const StoreDesk& desk, const BlacklistHit& hit)
{
    RaisedHit raised;
    // The copy into SystemTime and the decoding below work on fixed sizes, so a wrong size must
    // stop here. It counts as refused because the same bytes would fail again.
    if (hit.stamp.size() != sizeof(SystemTime) || hit.baseMessage.size() != kBaseMessageSize) {
        raised.refused = true;
        return raised;
    }
    SystemTime time;
    std::memcpy(&time, hit.stamp.data(), sizeof time);
    IdentityRecord record{};
    DecodeBaseMessage(record, reinterpret_cast<const uint8_t*>(hit.baseMessage.data()));
    const std::string utc = ServerUtcText(time);
    const PgResult result = connection.exec(
        "SELECT vossa.vossa_desk_raise_hit($1, $2, $3::timestamp, $4::timestamptz, $5, $6, $7, $8, $9)",
        {PgParam::Text(desk.id), PgParam::Binary(hit.stamp), PgParam::Text(ServerTimeText(time)),
         utc.empty() ? PgParam::Null() : PgParam::Text(utc), PgParam::Text(Utf8FromGbk(record.idNumber)),
         PgParam::Text(Utf8FromGbk(record.name)), PgParam::Binary(hit.baseMessage),
         hit.photo.empty() ? PgParam::Null() : PgParam::Binary(hit.photo),
         PgParam::Text(Utf8FromGbk(hit.entryValue))});
    // Order matters: refused data is told apart before other failures, since only the latter are
    // worth sending again. A NULL number comes with a successful statement, so it needs the last
    // branch.
    if (result.ok() && result.rows() == 1 && !result.isNull(0, 0))
        raised.id = result.integer(0, 0);
    else if (!result.ok() && result.dataRefused())
        raised.refused = true;
    else if (!result.ok())
        raised.failure = StatementFailure(result);
    else // the desk is not registered: its greeting comes first and registers it
        raised.failure = {StoreProblem::Failed, "the server knows no desk " + desk.id};
    return raised;
}

std::optional<std::vector<DecidedHit>> LoadHitDecisions(PgConnection& connection, const StoreDesk& desk,
                                                        std::span<const long long> ids)
{
    // Builds PostgreSQL's array text: 4 and 17 give "{4,17}", no ids give "{}". The length is 1
    // only before the first id, which is why the comma test works.
    std::string array = "{";
    for (const long long id : ids)
        array += (array.size() > 1 ? "," : "") + std::to_string(id);
    array += "}";
    const PgResult result = connection.exec(
        "SELECT id, decision, decided_by, decided_at_ms, note FROM vossa.vossa_desk_hit_decisions($1, $2::bigint[])",
        {PgParam::Text(desk.id), PgParam::Text(array)});
    if (!result.ok())
        return std::nullopt;
    std::vector<DecidedHit> decided;
    // The query states no order and may return fewer rows than ids, so match the results by their
    // id and not by position.
    for (int row = 0; row < result.rows(); ++row)
        decided.push_back({result.integer(row, 0),
                           {VerdictNamed(result.text(row, 1)), result.text(row, 2), result.integer(row, 3),
                            GbkFromUtf8(result.text(row, 4))}});
    return decided;
}
