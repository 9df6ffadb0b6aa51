// A connection to the shared store's PostgreSQL server through libpq. Every statement
// goes with bound parameters (text, or binary for bytea), never spliced into the SQL.
// Failures are values: a result that did not succeed says so and carries the server's
// message. The connection string itself is never kept in a message, since it may hold
// a password.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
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

class PgConnection {
public:
    // Connects; check connected(). A string libpq cannot parse gives a fixed message
    // instead of libpq's, which may quote the string (and its password).
    explicit PgConnection(const std::string& connection);
    ~PgConnection();
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    bool connected() const;
    const std::string& connectError() const { return m_connectError; }

    PgResult exec(const char* sql, const std::vector<PgParam>& params = {});
    // Runs a fixed script of several statements; it takes no parameters, so it must hold
    // nothing from outside.
    PgResult execScript(const char* sql);

    // LISTEN support: the socket to wait on, and the channel names of notifications that
    // have arrived (after waiting on the socket, or after any statement).
    int socket() const;
    std::vector<std::string> takeNotifications();

private:
    pg_conn* m_conn = nullptr;
    std::string m_connectError;
};

// True when the text parses as a libpq connection string (checked without connecting).
bool IsValidConnectionString(const std::string& connection);
