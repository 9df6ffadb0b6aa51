// Why the store cannot be used, in the few words an operator reads and with the server's
// own reason (libpq's message, never the connection string) for the log and for the
// administrator.
#pragma once

#include <string>

class PgConnection;
class PgResult;

enum class StoreProblem {
    None,
    BadSetting,     // the [Store] section cannot be used as written
    Unreachable,    // no answer: server down, network, timeout
    Terminated,     // the server ended this connection (an administrator's command)
    Restarting,     // the server is starting up, shutting down or recovering
    WrongPassword,  // the server refused the login's password
    LoginRefused,   // no such login or database, or pg_hba refuses it
    Certificate,    // TLS: the certificate could not be verified
    Permission,     // the login lacks a right the program needs
    SchemaMissing,  // the store's tables are not there: run storeadmin init
    SchemaOlder,    // the server's schema is older than this program: run storeadmin upgrade
    SchemaNewer,    // the server's schema is newer than this program knows
    Failed,         // any other refusal
};

struct StoreFailure {
    StoreProblem problem = StoreProblem::None;
    std::string reason; // the server's or libpq's words, one line

    bool ok() const { return problem == StoreProblem::None; }
};

// The problem a failed connection attempt's message names.
StoreFailure ConnectFailure(const std::string& libpqMessage);
// The problem a failed statement names (its SQLSTATE first).
StoreFailure StatementFailure(const PgResult& result);

// A few Chinese words for the problem (UTF-8), for the station's store line and the
// companions' messages.
const char* StoreProblemText(StoreProblem problem);

// Why the connection's last statement failed: the connection's own reason when it was
// dropped (no answer, interrupted), else the server's refusal of that statement.
StoreFailure LastFailure(const PgConnection& connection);

// The companions' message (UTF-8): the few Chinese words, then the server's or libpq's
// own reason on a line of its own.
std::string StoreFailureMessage(const StoreFailure& failure);
