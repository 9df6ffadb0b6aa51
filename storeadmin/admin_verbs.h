// storeadmin's verbs against the administrator's connection. Each prints what it did on
// stdout (or the lines to paste), the server's own words on stderr when it fails, and
// returns the program's exit status.
#pragma once

#include "storeadmin/admin_command_line.h"

class PgConnection;
struct StoreFailure;

// The exit statuses, as --help lists them.
constexpr int kExitDone = 0;
constexpr int kExitRefused = 1;      // the server refused, or the store is not ready for the verb
constexpr int kExitNoConnection = 2; // unreachable, login refused, wrong password
constexpr int kExitUsage = 3;        // a wrong command line

int RunInit(PgConnection& connection, const AdminCommand& command);
int RunUpgrade(PgConnection& connection);
int RunConfirmRestore(PgConnection& connection);
int RunAddLogin(PgConnection& connection, const AdminCommand& command);
int RunNewPassword(PgConnection& connection, const AdminCommand& command);
int RunRemoveLogin(PgConnection& connection, const AdminCommand& command);
int RunListDesks(PgConnection& connection);
int RunRetention(PgConnection& connection, const AdminCommand& command);
int RunSightingMinutes(PgConnection& connection, const AdminCommand& command);
int RunExportReasonRows(PgConnection& connection, const AdminCommand& command);
int RunMaintain(PgConnection& connection);
int RunAccessLog(PgConnection& connection, const AdminCommand& command);
int RunPerson(PgConnection& connection, const AdminCommand& command);
int RunErasePerson(PgConnection& connection, const AdminCommand& command);
int RunFullView(PgConnection& connection, const AdminCommand& command);
int RunReport(PgConnection& connection, const AdminCommand& command);

// Prints "storeadmin: error: ..." and returns kExitRefused.
int Refused(const std::string& reason);
int Refused(const StoreFailure& failure);
// True when the store is there at this program's version; otherwise says what to run.
bool StoreReady(PgConnection& connection);
