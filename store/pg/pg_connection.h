// A connection to the shared store's PostgreSQL server through libpq. Every statement
// goes with bound parameters (text, or binary for bytea), never spliced into the SQL.
// Failures are values: a result that did not succeed says so and carries the server's
// message. The connection string itself is never kept in a message, since it may hold
// a password.
//
// Nothing waits on the network for ever: the connection has TCP keepalives, a TCP user
// timeout and a statement timeout, every wait for the server is bounded on the client
// side too (a frozen server on a local socket sends no keepalive answers to miss), and
// another thread can end any wait at once through a PgInterrupt.
//
// A string may name several servers (a primary and its standbys, "host=a,b"): each is
// tried in turn with a connect timeout of its own, and the session takes the one its
// program needs (PgTarget), as libpq's target_session_attrs says it.
#pragma once

#include "store/pg/pg_hosts.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct pg_conn;
struct pg_result;

// One bound parameter: text, binary bytes (for bytea columns) or SQL NULL.
struct PgParam {
    enum class Kind { Text, Binary, Null };
    Kind kind = Kind::Null;
    std::string bytes;

    static PgParam Text(std::string_view text) { return {Kind::Text, std::string(text)}; }
    static PgParam Binary(std::string_view bytes) { return {Kind::Binary, std::string(bytes)}; }
    static PgParam Null() { return {Kind::Null, std::string()}; }
};

// The rows of a statement in text form (bytea columns come as "\x" hex; see PgBytea).
class PgResult {
public:
    PgResult() = default;
    explicit PgResult(pg_result* result);
    // A failure that happened on this side (interrupted, no answer in time, no connection).
    static PgResult LocalFailure(std::string message);
    PgResult(PgResult&&) noexcept = default;
    PgResult& operator=(PgResult&&) noexcept = default;

    bool ok() const { return m_ok; }
    const std::string& error() const { return m_error; }
    // The SQLSTATE of a failure ("" when the connection broke before the server answered).
    const std::string& sqlState() const { return m_sqlState; }
    int rows() const;
    // Rows an INSERT, UPDATE or DELETE touched.
    long long affectedRows() const;
    // A failure of the statement's data itself (SQLSTATE classes 22 and 23): sending the
    // same again cannot succeed. Every other failure may pass on a later try.
    bool dataRefused() const;
    bool isNull(int row, int column) const;
    std::string text(int row, int column) const;
    long long integer(int row, int column) const;

private:
    struct Free {
        void operator()(pg_result* result) const;
    };
    std::unique_ptr<pg_result, Free> m_result;
    bool m_ok = false;
    std::string m_error;
    std::string m_sqlState;
};

// The bytes of a bytea column as the server prints it ("\x" and hex digits).
std::string PgBytea(std::string_view printed);

// A switch another thread throws to end a connection's waits at once (the station
// quitting, the viewer's 取消). Once fired it stays fired until reset.
class PgInterrupt {
public:
    PgInterrupt();
    ~PgInterrupt();
    PgInterrupt(const PgInterrupt&) = delete;
    PgInterrupt& operator=(const PgInterrupt&) = delete;

    void fire();
    void reset();
    bool fired() const { return m_fired.load(); }
    // A descriptor that polls readable while fired.
    int fd() const { return m_fds[0]; }

private:
    int m_fds[2] = {-1, -1};
    std::atomic<bool> m_fired{false};
};

// How a program's sessions present themselves and how long they may wait.
struct PgSessionOptions {
    // Names the program and the desk in pg_stat_activity ("tamsik: Gate 2").
    std::string applicationName;
    // The longest a statement may run on the server; the client gives up a few seconds
    // after it in case the server cannot even say so.
    int statementTimeoutMs = 15000;
    // The longest a connection attempt to one server of the string may take.
    int connectTimeoutS = 5;
    // The primary, or a standby when one answers.
    PgTarget target = PgTarget::Primary;
    // Ends waits early when fired; may be null.
    const PgInterrupt* interrupt = nullptr;
};

class PgConnection {
public:
    // Connects; check connected(). A string libpq cannot parse gives a fixed message
    // instead of libpq's, which may quote the string (and its password).
    explicit PgConnection(const std::string& connection, const PgSessionOptions& options = {});
    ~PgConnection();
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    bool connected() const;
    // libpq's reason why connecting failed, or why the connection was dropped since.
    const std::string& connectError() const { return m_connectError; }
    // The last statement that failed on the server: its message and SQLSTATE (empty
    // until one has), so a caller that kept only "it failed" can still say why.
    const std::string& lastError() const { return m_lastError; }
    const std::string& lastSqlState() const { return m_lastSqlState; }
    // Takes another connection's failure as this one's last (a standby's read refused
    // because its primary could not write the line), so that callers see why.
    void adoptFailure(const PgConnection& other);
    // A failure found on this side (no SQLSTATE), as the connection's last.
    void noteFailure(std::string reason);

    PgResult exec(const char* sql, const std::vector<PgParam>& params = {});
    // Runs a fixed script of several statements; it takes no parameters, so it must hold
    // nothing from outside.
    PgResult execScript(const char* sql);

    // LISTEN support: the socket to wait on, and the payloads of notifications on the
    // channel that have arrived (after waiting on the socket, or after any statement);
    // those of other channels are kept until they are asked for.
    int socket() const;
    std::vector<std::string> takeNotifications(std::string_view channel);

    // True while the server is a standby in recovery (read-only); it says so itself, and
    // again when it is promoted.
    bool onStandby() const;
    // For what a standby cannot write: this connection when it is on the primary, else a
    // connection of the same string and options to the primary of its list, opened on
    // first use and again after it failed (check its connected()).
    PgConnection& primary();

    // Where the connection went (host or socket folder, port, database, login), for
    // telling another login how to reach the same server.
    struct Target {
        std::string host, port, dbname, user;
    };
    Target target() const;

    // The password as the server keeps it (a SCRAM-SHA-256 verifier), made on this side
    // so that ALTER ROLE ... PASSWORD never carries the clear password to the server or
    // its log; empty on failure.
    std::string hashPassword(const std::string& password, const std::string& role) const;

private:
    enum class Wait { Ready, TimedOut, Interrupted };

    bool connect(const std::string& connection, const PgSessionOptions& options);
    // One server of the list, with the libpq keywords and values to try it with; the
    // connection when it answered as asked, else null with the reason added to reasons.
    pg_conn* attempt(const std::vector<const char*>& keys, const std::vector<const char*>& values,
                     long long deadlineMs, std::string& reasons, bool& interrupted);
    Wait waitFor(pg_conn* conn, bool forWrite, long long deadlineMs) const;
    PgResult finish(bool sent);
    // Waits until the socket is ready (for writing when forWrite) or the deadline or an
    // interrupt comes; false for the last two, after which the connection is dropped.
    bool waitSocket(bool forWrite, long long deadlineMs);
    void drop(std::string reason);

    pg_conn* m_conn = nullptr;
    // Kept for the connection to the primary only; never shown.
    std::string m_connectionString;
    PgSessionOptions m_options;
    std::unique_ptr<PgConnection> m_primary;
    std::string m_connectError;
    std::string m_lastError;
    std::string m_lastSqlState;
    const PgInterrupt* m_interrupt = nullptr;
    int m_answerTimeoutMs = 0;
    std::vector<std::pair<std::string, std::string>> m_notifications; // channel, payload
};

// True when the text parses as a libpq connection string (checked without connecting).
bool IsValidConnectionString(const std::string& connection);
