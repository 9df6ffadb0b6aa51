// storeadmin's own connection, found as psql finds its: the options first, then libpq's
// defaults (PGHOST, PGPORT, PGUSER, PGDATABASE, PGSERVICE, ~/.pgpass, service files).
// When the server asks for a password that none of these give, it is asked for on the
// terminal (never with -w, always first with -W), as psql does.
#pragma once

#include "storeadmin/admin_command_line.h"
#include "store/pg/pg_connection.h"

#include <memory>
#include <string>

struct AdminConnection {
    std::unique_ptr<PgConnection> connection; // null when error says why
    std::string error; // libpq's reason, or why the options cannot be used
    bool badOptions = false; // the error is the command line's, not the server's
};

AdminConnection ConnectAdmin(const AdminConnectionOptions& options, int statementTimeoutMs);
