// libpq behind the store's connection and result types, driven through its
// non-blocking calls so that every wait is a poll() with a deadline and an interrupt.
#include "store/pg/pg_connection.h"

#include <libpq-fe.h>

#include <QByteArray>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Seconds between TCP keepalive probes and how many may go unanswered, and how long sent
// data may stay unacknowledged: a peer that vanished is noticed in well under a minute.
constexpr const char* kKeepalivesIdle = "10";
constexpr const char* kKeepalivesInterval = "5";
constexpr const char* kKeepalivesCount = "3";
constexpr const char* kTcpUserTimeoutMs = "20000";
// How much longer than the statement timeout the client waits for any answer.
constexpr int kAnswerGraceMs = 5000;

long long NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// libpq's messages end in a line break; the programs print them in one line, without the
// server's source location that a verbose message adds.
std::string OneLine(const std::string& text)
{
    std::string line;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string part = text.substr(at, end - at);
        if (!part.empty() && !part.starts_with("LOCATION:"))
            line += (line.empty() ? "" : " ") + part;
        at = end + 1;
    }
    return line;
}

// "<program>: WARNING:  <message>" on standard error, one line per notice.
void PrintServerNotice(void*, const PGresult* notice)
{
    char* text = PQresultVerboseErrorMessage(notice, PQERRORS_DEFAULT, PQSHOW_CONTEXT_NEVER);
    if (!text)
        return; // out of memory: the notice is lost, nothing else is
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, OneLine(text).c_str());
    PQfreemem(text);
}

} // namespace

void PgResult::Free::operator()(pg_result* result) const { PQclear(result); }

PgResult::PgResult(pg_result* result) : m_result(result)
{
    const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    m_ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
    if (!m_ok) {
        m_error = OneLine(result ? PQresultErrorMessage(result) : "no result");
        const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
        m_sqlState = state ? state : "";
    }
}

PgResult PgResult::LocalFailure(std::string message)
{
    PgResult result;
    result.m_error = std::move(message);
    return result;
}

int PgResult::rows() const { return m_ok && m_result ? PQntuples(m_result.get()) : 0; }

long long PgResult::affectedRows() const
{
    return m_ok && m_result ? std::strtoll(PQcmdTuples(m_result.get()), nullptr, 10) : 0;
}

bool PgResult::dataRefused() const { return m_sqlState.starts_with("22") || m_sqlState.starts_with("23"); }

bool PgResult::isNull(int row, int column) const { return PQgetisnull(m_result.get(), row, column) != 0; }

std::string PgResult::text(int row, int column) const
{
    return std::string(PQgetvalue(m_result.get(), row, column),
                       static_cast<size_t>(PQgetlength(m_result.get(), row, column)));
}

long long PgResult::integer(int row, int column) const
{
    return std::strtoll(PQgetvalue(m_result.get(), row, column), nullptr, 10);
}

std::string PgBytea(std::string_view printed)
{
    if (!printed.starts_with("\\x"))
        return std::string();
    const QByteArray hex(printed.data() + 2, static_cast<qsizetype>(printed.size() - 2));
    return QByteArray::fromHex(hex).toStdString();
}

PgInterrupt::PgInterrupt()
{
    if (::pipe2(m_fds, O_CLOEXEC | O_NONBLOCK) != 0)
        m_fds[0] = m_fds[1] = -1;
}

PgInterrupt::~PgInterrupt()
{
    for (int fd : m_fds) {
        if (fd >= 0)
            ::close(fd);
    }
}

void PgInterrupt::fire()
{
    if (!m_fired.exchange(true) && m_fds[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_fds[1], &byte, 1);
    }
}

void PgInterrupt::reset()
{
    char bytes[16];
    while (m_fds[0] >= 0 && ::read(m_fds[0], bytes, sizeof bytes) > 0) {
    }
    m_fired = false;
}

bool IsValidConnectionString(const std::string& connection)
{
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(connection.c_str(), &error);
    PQfreemem(error);
    if (!options)
        return false;
    PQconninfoFree(options);
    return true;
}

PgConnection::PgConnection(const std::string& connection, const PgSessionOptions& options)
    : m_interrupt(options.interrupt), m_answerTimeoutMs(options.statementTimeoutMs + kAnswerGraceMs)
{
    if (!IsValidConnectionString(connection)) {
        m_connectError = "the store's connection string cannot be parsed";
        return;
    }
    if (connect(connection, options)) {
        const std::string timeout = "SET statement_timeout = " + std::to_string(options.statementTimeoutMs);
        const PgResult set = execScript(timeout.c_str());
        if (!set.ok() && connected())
            drop(set.error());
    }
}

bool PgConnection::connect(const std::string& connection, const PgSessionOptions& options)
{
    // The string is expanded as dbname, so any form libpq knows (key=value or URI) works;
    // the keys before it are defaults that the string may override (a site's own timeouts
    // or application name win), the encoding after it is the programs' own.
    const std::string connectTimeout = std::to_string(options.connectTimeoutS);
    const char* keys[] = {"connect_timeout", "keepalives",       "keepalives_idle", "keepalives_interval",
                          "keepalives_count", "tcp_user_timeout", "application_name", "dbname",
                          "client_encoding", nullptr};
    const char* values[] = {connectTimeout.c_str(), "1",
                            kKeepalivesIdle,        kKeepalivesInterval,
                            kKeepalivesCount,       kTcpUserTimeoutMs,
                            options.applicationName.c_str(), connection.c_str(),
                            "UTF8",                 nullptr};
    m_conn = PQconnectStartParams(keys, values, 1);
    if (!m_conn || PQstatus(m_conn) == CONNECTION_BAD) {
        drop(m_conn ? PQerrorMessage(m_conn) : "out of memory");
        return false;
    }
    // The server's notices and warnings (a schema already there, a shutdown, a setting it
    // ignores) go to standard error as psql prints them, named by the program.
    PQsetNoticeReceiver(m_conn, PrintServerNotice, nullptr);
    // A refusal during the login names its SQLSTATE this way (wrong password, no such
    // database), whatever language the server's messages are in.
    PQsetErrorVerbosity(m_conn, PQERRORS_VERBOSE);
    // Driven step by step, libpq leaves the timeout to the caller: the whole attempt, every
    // address of the string included, is bounded here.
    const long long deadline = NowMs() + 1000LL * options.connectTimeoutS;
    PostgresPollingStatusType status = PGRES_POLLING_WRITING;
    while (status != PGRES_POLLING_OK) {
        if (status == PGRES_POLLING_FAILED) {
            drop(PQerrorMessage(m_conn));
            return false;
        }
        if (!waitSocket(status == PGRES_POLLING_WRITING, deadline))
            return false;
        status = PQconnectPoll(m_conn);
    }
    if (PQsetnonblocking(m_conn, 1) != 0) {
        drop(PQerrorMessage(m_conn));
        return false;
    }
    PQsetErrorVerbosity(m_conn, PQERRORS_DEFAULT);
    return true;
}

PgConnection::~PgConnection() { PQfinish(m_conn); }

bool PgConnection::connected() const { return m_conn && PQstatus(m_conn) == CONNECTION_OK; }

void PgConnection::drop(std::string reason)
{
    m_connectError = OneLine(reason);
    PQfinish(m_conn);
    m_conn = nullptr;
}

bool PgConnection::waitSocket(bool forWrite, long long deadlineMs)
{
    for (;;) {
        if (m_interrupt && m_interrupt->fired()) {
            drop("interrupted");
            return false;
        }
        const long long left = deadlineMs - NowMs();
        if (left <= 0) {
            drop("the server did not answer in time");
            return false;
        }
        pollfd fds[2] = {{PQsocket(m_conn), static_cast<short>(forWrite ? POLLOUT : POLLIN), 0},
                         {m_interrupt ? m_interrupt->fd() : -1, POLLIN, 0}};
        const int ready = ::poll(fds, 2, static_cast<int>(std::min(left, 1000LL)));
        if (ready > 0 && fds[0].revents != 0)
            return true;
    }
}

PgResult PgConnection::finish(bool sent)
{
    if (!sent) {
        const std::string reason = PQerrorMessage(m_conn);
        if (PQstatus(m_conn) == CONNECTION_BAD)
            drop(reason);
        return PgResult::LocalFailure(OneLine(reason));
    }
    const long long deadline = NowMs() + m_answerTimeoutMs;
    // Sends what libpq still holds, then reads until every result of the statement is in.
    for (int flushed = PQflush(m_conn); flushed != 0; flushed = PQflush(m_conn)) {
        if (flushed < 0 || !waitSocket(true, deadline))
            return PgResult::LocalFailure(m_conn ? OneLine(PQerrorMessage(m_conn)) : m_connectError);
    }
    pg_result* kept = nullptr;
    for (;;) {
        while (PQisBusy(m_conn)) {
            if (!waitSocket(false, deadline)) {
                PQclear(kept);
                return PgResult::LocalFailure(m_connectError);
            }
            if (!PQconsumeInput(m_conn)) {
                PQclear(kept);
                const std::string reason = PQerrorMessage(m_conn);
                drop(reason);
                return PgResult::LocalFailure(OneLine(reason));
            }
        }
        pg_result* next = PQgetResult(m_conn);
        if (!next)
            break;
        // A script's first failure is its answer; otherwise its last result.
        const bool keptFailed = kept && PQresultStatus(kept) != PGRES_COMMAND_OK &&
                                PQresultStatus(kept) != PGRES_TUPLES_OK;
        if (keptFailed) {
            PQclear(next);
            continue;
        }
        PQclear(kept);
        kept = next;
    }
    if (PQstatus(m_conn) == CONNECTION_BAD) {
        const std::string reason = PQerrorMessage(m_conn);
        drop(reason);
    }
    PgResult result(kept);
    if (!result.ok()) {
        m_lastError = result.error();
        m_lastSqlState = result.sqlState();
    }
    return result;
}

PgResult PgConnection::exec(const char* sql, const std::vector<PgParam>& params)
{
    if (!m_conn)
        return PgResult::LocalFailure(m_connectError.empty() ? "not connected" : m_connectError);
    std::vector<const char*> values;
    std::vector<int> lengths;
    std::vector<int> formats;
    for (const PgParam& param : params) {
        values.push_back(param.kind == PgParam::Kind::Null ? nullptr : param.bytes.c_str());
        lengths.push_back(static_cast<int>(param.bytes.size()));
        formats.push_back(param.kind == PgParam::Kind::Binary ? 1 : 0);
    }
    return finish(PQsendQueryParams(m_conn, sql, static_cast<int>(params.size()), nullptr, values.data(),
                                    lengths.data(), formats.data(), 0) == 1);
}

PgResult PgConnection::execScript(const char* sql)
{
    if (!m_conn)
        return PgResult::LocalFailure(m_connectError.empty() ? "not connected" : m_connectError);
    return finish(PQsendQuery(m_conn, sql) == 1);
}

int PgConnection::socket() const { return m_conn ? PQsocket(m_conn) : -1; }

std::vector<std::string> PgConnection::takeNotifications(std::string_view channel)
{
    std::vector<std::string> payloads;
    if (!m_conn)
        return payloads;
    if (!PQconsumeInput(m_conn)) {
        drop(PQerrorMessage(m_conn));
        return payloads;
    }
    while (PGnotify* notify = PQnotifies(m_conn)) {
        if (channel == notify->relname)
            payloads.emplace_back(notify->extra);
        PQfreemem(notify);
    }
    return payloads;
}

PgConnection::Target PgConnection::target() const
{
    if (!m_conn)
        return {};
    const auto text = [](const char* value) { return std::string(value ? value : ""); };
    return {text(PQhost(m_conn)), text(PQport(m_conn)), text(PQdb(m_conn)), text(PQuser(m_conn))};
}

std::string PgConnection::hashPassword(const std::string& password, const std::string& role) const
{
    if (!m_conn)
        return std::string();
    char* hashed = PQencryptPasswordConn(m_conn, password.c_str(), role.c_str(), "scram-sha-256");
    const std::string verifier = hashed ? hashed : "";
    PQfreemem(hashed);
    return verifier;
}
