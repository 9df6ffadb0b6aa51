// storeadmin's command line: the verb, its argument, the administrator's own connection
// (psql's options) and how a new login reaches the server.
#pragma once

#include "storeadmin/login_lines.h"

#include <string>
#include <vector>

enum class Verb {
    None,
    Init,
    Upgrade,
    AddDesk,
    AddLogin,
    NewPassword,
    RemoveLogin,
    ListDesks,
    ConfirmRestore,
    Retention,
    SightingMinutes,
    ExportReasonRows,
    Maintain,
    AccessLog,
    Person,
    ErasePerson,
    GrantFullView,
    RevokeFullView,
    Report,
    Help,
    Version,
};

// What the administrator gives for the command's own connection; what is left empty
// comes from libpq's defaults (PG* variables, ~/.pgpass, service files).
struct AdminConnectionOptions {
    std::string host;
    std::string port;
    std::string user;
    std::string dbname; // a database name, or a connection string or URI
    bool askPassword = false;   // -W
    bool neverAskPassword = false; // -w
};

struct AdminCommand {
    Verb verb = Verb::None;
    std::string name;           // the login of add-desk, add-login, new-password, remove-login, the
                                // full-view verbs; the ID number of person and erase-person
    std::string reason;         // erase-person --reason: why the person's data is erased
    bool withBlacklist = false; // erase-person --with-blacklist: the blacklist's entry and history too
    bool fullView = false;      // add-login --viewer --full-view: whole numbers and addresses
    int retentionDays = 0;      // retention: the days reads are kept; 0: for ever ("off")
    int storeCount = 0;         // sighting-minutes: how far apart two desks' reads make a sighting;
                                // export-reason-rows: the most reads an export takes without a reason
    std::string since;          // access-log --since: the first day shown (YYYY-MM-DD); empty: 7 days
    std::string store;          // init --store: the new store's name (empty: the database's)
    std::string from, to;       // report --from and --to: the period's first and last day (YYYY-MM-DD)
    std::string xlsx, csv;      // report --xlsx and --csv: the files it writes (at least one); person --xlsx
    std::string station;        // report --station: one station's reads (empty: every station's)
    LoginKind kind = LoginKind::Desk; // add-login: --manager or --viewer
    Verb helpVerb = Verb::None; // help: the verb asked about (None: the overview)
    AdminConnectionOptions connection;
    LoginReach reach; // overrides of where the new login connects to
    std::string error; // a wrong command line: why, in one line
};

AdminCommand ParseCommandLine(const std::vector<std::string>& args);

// The verb a word names (None for an unknown word).
Verb VerbNamed(const std::string& word);
