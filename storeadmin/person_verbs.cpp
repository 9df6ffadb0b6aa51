// person, erase-person, grant-full-view and revoke-full-view: a person's data as the law
// asks it to be shown and erased, and who sees it whole.
#include "storeadmin/admin_verbs.h"

#include "store/data/store_person.h"
#include "store/pg/pg_connection.h"
#include "store/pg/store_failure.h"
#include "store/query/store_access_log.h"
#include "store/schema/store_schema.h"
#include "storeadmin/person_sheets.h"
#include "storeadmin/text_table.h"

#include <cstdio>

namespace {

// Prints the same four lists as the workbook, but with the store's words untranslated. Each list
// becomes rows of text first, so that TextTable can be given the whole table at once; the count in
// the heading is the number of those rows, and an empty list still gets its heading with (0).
void PrintReport(const std::string& number, const PersonReport& report)
{
    std::printf("What the store holds on %s\n", number.c_str());
    if (!report.erasedAt.empty())
        std::printf("An erasure named this number at %s.\n", report.erasedAt.c_str());
    std::vector<std::vector<std::string>> reads;
    for (const HeldRead& read : report.reads)
        reads.push_back({read.readAt, read.desk, read.station, read.hasPhoto ? "yes" : "no"});
    // One flag per column, so the 4 must change along with the headings; the same goes for the 5
    // and 7 below.
    std::printf("\nReads (%zu):\n%s", reads.size(),
                TextTable({"read at", "desk", "station", "photo"}, reads, std::vector<bool>(4, false)).c_str());
    std::vector<std::vector<std::string>> events;
    for (const HeldEvent& event : report.events)
        events.push_back({event.madeAt, event.action, event.value, event.login, event.role});
    std::printf("\nBlacklist events (%zu):\n%s", events.size(),
                TextTable({"made at", "action", "value", "login", "role"}, events, std::vector<bool>(5, false)).c_str());
    std::vector<std::vector<std::string>> hits;
    // A hit without a decision is shown as "open", the counterpart of 未处理 in the workbook.
    for (const HeldHit& hit : report.hits)
        hits.push_back({hit.readAt, hit.kind, hit.station, hit.decision.empty() ? "open" : hit.decision,
                        hit.decidedBy, hit.decidedAt, hit.note});
    std::printf("\nHits and sightings told to security (%zu):\n%s", hits.size(),
                TextTable({"read at", "kind", "station", "decision", "by", "at", "note"}, hits,
                          std::vector<bool>(7, false))
                    .c_str());
    std::vector<std::vector<std::string>> looks;
    // The table takes only text, so the count is converted; its column is the one flagged true
    // below.
    for (const HeldLook& look : report.looks)
        looks.push_back({look.at, look.login, look.program, look.action, look.criteria, std::to_string(look.rows)});
    std::printf("\nLooks that could have shown them (%zu):\n%s", looks.size(),
                TextTable({"at", "login", "program", "action", "criteria", "rows"}, looks,
                          {false, false, false, false, false, true})
                    .c_str());
}

} // namespace

int RunPerson(PgConnection& connection, const AdminCommand& command)
{
    if (!StoreReady(connection))
        return kExitRefused;
    StoreFailure failure;
    // No report means the load failed. A number the store knows nothing about still yields a
    // report, with its lists empty. command.name holds the number for this verb.
    const std::optional<PersonReport> report = LoadPersonReport(connection, command.name, failure);
    if (!report)
        return Refused(failure);
    PrintReport(command.name, *report);
    // Finding nothing is an answer and not a failure: the note goes to stderr, the workbook is
    // still written if asked for, and the status stays kExitDone.
    if (report->reads.empty() && report->events.empty() && report->hits.empty() && report->looks.empty())
        std::fprintf(stderr, "storeadmin: the store holds nothing on %s\n", command.name.c_str());
    if (command.xlsx.empty())
        return kExitDone;
    // The workbook names the login that made it and the server's time it was made at.
    const std::optional<StoreLookStamp> made = LoadLookStamp(connection);
    if (!made)
        return Refused(LastFailure(connection));
    // WriteWorkbook returns the reason it failed, or an empty string on success. The report was
    // printed before this, so a file that cannot be written still leaves it on the terminal.
    const std::string why = WriteWorkbook(command.xlsx, PersonSheets(command.name, *report, made->login, made->at));
    if (!why.empty())
        return Refused("cannot write " + command.xlsx + ": " + why);
    std::printf("\nwritten to %s\n", command.xlsx.c_str());
    return kExitDone;
}

int RunErasePerson(PgConnection& connection, const AdminCommand& command)
{
    if (!StoreReady(connection))
        return kExitRefused;
    StoreFailure failure;
    // The blacklist entry is touched only when withBlacklist is set; the reason is handed on with
    // the number. No result means failure, whose details are in failure.
    const std::optional<PersonErasure> erased =
        ErasePerson(connection, command.name, command.reason, command.withBlacklist, failure);
    if (!erased)
        return Refused(failure);
    // Empty without withBlacklist, so the sentence below closes up around it. With the option and
    // 3 events it reads "and the blacklist entry (its 3 history events stay as erased lines
    // without the number)".
    const std::string blacklist = command.withBlacklist ? " and the blacklist entry (its " +
                                                              std::to_string(erased->events) +
                                                              " history events stay as erased lines without the number)"
                                                        : "";
    std::printf("erased %lld reads with their photos%s; the desks blank their own slots of the number when they "
                "next hear from the store\n",
                erased->reads, blacklist.c_str());
    // Naming a number again is allowed and still succeeds; this line only tells the administrator
    // that it had been done before.
    if (erased->erasedBefore)
        std::printf("an earlier erasure named the same number\n");
    return kExitDone;
}

int RunFullView(PgConnection& connection, const AdminCommand& command)
{
    if (!StoreReady(connection))
        return kExitRefused;
    StoreFailure failure;
    const std::optional<std::string> store = StoreName(connection, failure);
    if (!store)
        return Refused(failure);
    const StoreRoles roles = RolesOfStore(*store);
    // pg_has_role also counts membership through other roles, unlike FindRole in login_verbs.cpp,
    // which looks at direct membership. Names are bound as values here, since they are compared
    // and not used as identifiers.
    const PgResult viewer = connection.exec(
        "SELECT 1 FROM pg_roles r WHERE r.rolname = $1 AND r.rolcanlogin AND pg_has_role(r.oid, $2, 'MEMBER')",
        {PgParam::Text(command.name), PgParam::Text(roles.viewer)});
    if (!viewer.ok())
        return Refused(StatementFailure(viewer));
    // Reached for a missing name, a role that cannot log in and a login outside the viewer group
    // alike, so one message covers all three.
    if (viewer.rows() != 1)
        return Refused("\"" + command.name + "\" is not a viewer login of this store (storeadmin add-login NAME --viewer)");
    const bool grant = command.verb == Verb::GrantFullView;
    // GRANT and REVOKE take no bound parameters, so the server first builds the statement with
    // both names quoted by %I, and the call below runs the result. Both forms take the same values
    // in the same order: the full view role, then the login.
    const PgResult built = connection.exec(grant ? "SELECT format('GRANT %I TO %I', $1::text, $2::text)"
                                                 : "SELECT format('REVOKE %I FROM %I', $1::text, $2::text)",
                                           {PgParam::Text(roles.fullView), PgParam::Text(command.name)});
    if (!built.ok() || built.rows() != 1)
        return Refused(StatementFailure(built));
    // The result is declared inside the if, so it lives just long enough to be tested and
    // reported.
    if (const PgResult done = connection.execScript(built.text(0, 0).c_str()); !done.ok())
        return Refused(StatementFailure(done));
    // Both texts take exactly one %s, so the single argument fits whichever is chosen.
    std::printf(grant ? "viewer login \"%s\" now sees whole ID numbers and addresses\n"
                      : "viewer login \"%s\" now sees ID numbers and addresses masked\n",
                command.name.c_str());
    return kExitDone;
}
