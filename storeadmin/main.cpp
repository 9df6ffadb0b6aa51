// storeadmin: sets up and looks after the shared store of a site's desks. One verb per
// job (init, upgrade, add-desk, add-login, new-password, remove-login, list-desks,
// confirm-restore, retention, sighting-minutes, export-reason-rows, maintain, access-log, report); see storeadmin --help.
#include "storeadmin/admin_command_line.h"
#include "storeadmin/admin_connection.h"
#include "storeadmin/admin_help.h"
#include "storeadmin/admin_verbs.h"
#include "store/schema/store_schema.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Schema steps may rebuild indexes of millions of reads, and maintain may delete as
// many; the other verbs are quick.
constexpr int kSchemaStatementTimeoutMs = 60 * 60 * 1000;
// 300,000 ms, against 3,600,000 ms for the long verbs; main picks between the two before it
// connects.
constexpr int kStatementTimeoutMs = 5 * 60 * 1000;

// Turns the verb into its function and passes the exit status through. There is no default case,
// so compilers that check switches over enumerations can point out a new verb that was not added
// here.
int RunVerb(PgConnection& connection, const AdminCommand& command)
{
    switch (command.verb) {
    case Verb::Init:
        return RunInit(connection, command);
    case Verb::Upgrade:
        return RunUpgrade(connection);
    // Both share one function, which tells them apart by command.verb; the same holds for the two
    // full view verbs below.
    case Verb::AddDesk:
    case Verb::AddLogin:
        return RunAddLogin(connection, command);
    case Verb::NewPassword:
        return RunNewPassword(connection, command);
    case Verb::RemoveLogin:
        return RunRemoveLogin(connection, command);
    case Verb::ListDesks:
        return RunListDesks(connection);
    case Verb::ConfirmRestore:
        return RunConfirmRestore(connection);
    case Verb::Retention:
        return RunRetention(connection, command);
    case Verb::SightingMinutes:
        return RunSightingMinutes(connection, command);
    case Verb::ExportReasonRows:
        return RunExportReasonRows(connection, command);
    case Verb::Maintain:
        return RunMaintain(connection);
    case Verb::AccessLog:
        return RunAccessLog(connection, command);
    case Verb::Person:
        return RunPerson(connection, command);
    case Verb::ErasePerson:
        return RunErasePerson(connection, command);
    case Verb::GrantFullView:
    case Verb::RevokeFullView:
        return RunFullView(connection, command);
    case Verb::Report:
        return RunReport(connection, command);
    // Help and Version are answered in main before a connection is made, so they do not get this
    // far from there. They are listed to keep the switch complete, and end as a usage error.
    case Verb::None:
    case Verb::Help:
    case Verb::Version:
        break;
    }
    return kExitUsage;
}

} // namespace

int main(int argc, char* argv[])
{
    // Skips argv[0], the program's name, so the parser sees only what was typed after it.
    const AdminCommand command = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    // Tested before the verb is looked at, so a wrong command line never opens a connection or
    // changes anything on the server.
    if (!command.error.empty()) {
        std::fprintf(stderr, "storeadmin: error: %s\nTry \"storeadmin --help\" for more information.\n",
                     command.error.c_str());
        return kExitUsage;
    }
    // Version and Help are served before connecting, so they work with no server in reach and need
    // no login.
    if (command.verb == Verb::Version) {
        std::printf("storeadmin %s (store schema version %d)\n", SUITE_VERSION, kStoreSchemaVersion);
        return kExitDone;
    }
    if (command.verb == Verb::Help) {
        std::fputs(HelpText(command.helpVerb), stdout);
        return kExitDone;
    }
    // The time limit is handed over when connecting, so the verb has to be weighed here and not
    // inside the verbs themselves.
    const bool longWork = command.verb == Verb::Init || command.verb == Verb::Upgrade || command.verb == Verb::Maintain;
    AdminConnection admin = ConnectAdmin(command.connection, longWork ? kSchemaStatementTimeoutMs : kStatementTimeoutMs);
    if (!admin.connection) {
        std::fprintf(stderr, "storeadmin: error: %s\n", admin.error.c_str());
        // Connection options that are wrong in themselves count as a usage error (3); every other
        // failure to connect gives 2, so a script can tell a mistyped option from an unreachable
        // server.
        return admin.badOptions ? kExitUsage : kExitNoConnection;
    }
    // admin owns the connection and lives until main returns, so the reference stays good for the
    // whole verb.
    return RunVerb(*admin.connection, command);
}
