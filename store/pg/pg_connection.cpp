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
    : m_connectionString(connection), m_options(options), m_interrupt(options.interrupt),
      m_answerTimeoutMs(options.statementTimeoutMs + kAnswerGraceMs)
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
    // The string's own settings, between defaults before them (a site's own timeouts or
    // application name win) and what the programs need after them: their encoding, and
    // each server of the list in turn with the session it must be.
    char* error = nullptr;
    PQconninfoOption* parsed = PQconninfoParse(connection.c_str(), &error);
    PQfreemem(error);
    if (!parsed) {
        m_connectError = "the store's connection string cannot be parsed";
        return false;
    }
    std::vector<std::string> texts; // owns what keys and values point into
    texts.reserve(64);
    std::vector<const char*> keys, values;
    const auto add = [&](std::string key, std::string value) {
        texts.push_back(std::move(key));
        keys.push_back(texts.back().c_str());
        texts.push_back(std::move(value));
        values.push_back(texts.back().c_str());
    };
    add("connect_timeout", std::to_string(options.connectTimeoutS));
    add("keepalives", "1");
    add("keepalives_idle", kKeepalivesIdle);
    add("keepalives_interval", kKeepalivesInterval);
    add("keepalives_count", kKeepalivesCount);
    add("tcp_user_timeout", kTcpUserTimeoutMs);
    add("application_name", options.applicationName);
    std::string host, hostaddr, port, attrs;
    for (const PQconninfoOption* option = parsed; option->keyword; ++option) {
        if (!option->val)
            continue;
        const std::string key = option->keyword;
        if (key == "host")
            host = option->val;
        else if (key == "hostaddr")
            hostaddr = option->val;
        else if (key == "port")
            port = option->val;
        else if (key == "target_session_attrs")
            attrs = option->val;
        else
            add(key, option->val);
    }
    PQconninfoFree(parsed);
    add("client_encoding", "UTF8");
    attrs = SessionAttrsFor(options.target, attrs);
    // A list that does not pair up goes to libpq whole, which says what is wrong with it.
    const std::vector<PgHost> hosts = SplitHostList(host, hostaddr, port).value_or(std::vector<PgHost>{{host, hostaddr, port}});
    // prefer-standby over a list: each server as it is, a standby taken at once, else the
    // first primary that answered. Otherwise libpq checks the session itself (a list it
    // finds in a service file included).
    const bool preferStandby = attrs == "prefer-standby" && hosts.size() > 1;
    const size_t common = keys.size();
    std::string reasons;
    pg_conn* fallback = nullptr;
    for (const PgHost& entry : hosts) {
        keys.resize(common);
        values.resize(common);
        for (const auto& [key, value] : {std::pair{"host", entry.host}, {"hostaddr", entry.hostaddr}, {"port", entry.port}}) {
            if (!value.empty())
                add(key, value);
        }
        add("target_session_attrs", preferStandby ? "any" : attrs);
        keys.push_back(nullptr);
        values.push_back(nullptr);
        bool interrupted = false;
        pg_conn* conn = attempt(keys, values, NowMs() + 1000LL * options.connectTimeoutS, reasons, interrupted);
        if (interrupted)
            break;
        if (!conn)
            continue;
        const char* standby = PQparameterStatus(conn, "in_hot_standby");
        if (!preferStandby || (standby && std::string(standby) == "on")) {
            m_conn = conn;
            break;
        }
        if (!fallback)
            fallback = conn;
        else
            PQfinish(conn);
    }
    if (m_conn)
        PQfinish(fallback);
    else
        m_conn = fallback;
    if (!m_conn) {
        drop(reasons.empty() ? "no server to connect to" : reasons);
        return false;
    }
    return true;
}

pg_conn* PgConnection::attempt(const std::vector<const char*>& keys, const std::vector<const char*>& values,
                               long long deadlineMs, std::string& reasons, bool& interrupted)
{
    pg_conn* conn = PQconnectStartParams(keys.data(), values.data(), 0);
    const auto failed = [&](const std::string& why) -> pg_conn* {
        reasons += (reasons.empty() ? "" : "; ") + OneLine(why);
        PQfinish(conn);
        return nullptr;
    };
    if (!conn || PQstatus(conn) == CONNECTION_BAD)
        return failed(conn ? PQerrorMessage(conn) : "out of memory");
    // The server's notices (schema already there, shutdown) are for no one: the programs
    // keep no log of them and a window has no place for them.
    PQsetNoticeProcessor(conn, [](void*, const char*) {}, nullptr);
    // The server's notices and warnings (a schema already there, a shutdown, a setting it
    // ignores) go to standard error as psql prints them, named by the program.
    PQsetNoticeReceiver(conn, PrintServerNotice, nullptr);
    // A refusal during the login names its SQLSTATE this way (wrong password, no such
    // database), whatever language the server's messages are in.
    PQsetErrorVerbosity(conn, PQERRORS_VERBOSE);
    PostgresPollingStatusType status = PGRES_POLLING_WRITING;
    while (status != PGRES_POLLING_OK) {
        if (status == PGRES_POLLING_FAILED)
            return failed(PQerrorMessage(conn));
        const Wait waited = waitFor(conn, status == PGRES_POLLING_WRITING, deadlineMs);
        if (waited == Wait::Interrupted) {
            interrupted = true;
            return failed("interrupted");
        }
        if (waited == Wait::TimedOut) {
            const char* where = PQhost(conn);
            return failed(std::string("the server ") + (where ? where : "") + " did not answer in time");
        }
        status = PQconnectPoll(conn);
    }
    if (PQsetnonblocking(conn, 1) != 0)
        return failed(PQerrorMessage(conn));
    PQsetErrorVerbosity(conn, PQERRORS_DEFAULT);
    return conn;
}

PgConnection::~PgConnection() { PQfinish(m_conn); }

bool PgConnection::connected() const { return m_conn && PQstatus(m_conn) == CONNECTION_OK; }

void PgConnection::drop(std::string reason)
{
    m_connectError = OneLine(reason);
    PQfinish(m_conn);
    m_conn = nullptr;
}

PgConnection::Wait PgConnection::waitFor(pg_conn* conn, bool forWrite, long long deadlineMs) const
{
    for (;;) {
        if (m_interrupt && m_interrupt->fired())
            return Wait::Interrupted;
        const long long left = deadlineMs - NowMs();
        if (left <= 0)
            return Wait::TimedOut;
        pollfd fds[2] = {{PQsocket(conn), static_cast<short>(forWrite ? POLLOUT : POLLIN), 0},
                         {m_interrupt ? m_interrupt->fd() : -1, POLLIN, 0}};
        const int ready = ::poll(fds, 2, static_cast<int>(std::min(left, 1000LL)));
        if (ready > 0 && fds[0].revents != 0)
            return Wait::Ready;
    }
}

bool PgConnection::waitSocket(bool forWrite, long long deadlineMs)
{
    switch (waitFor(m_conn, forWrite, deadlineMs)) {
    case Wait::Ready: return true;
    case Wait::Interrupted: drop("interrupted"); return false;
    case Wait::TimedOut: drop("the server did not answer in time"); return false;
    }
    return false;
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
        m_notifications.emplace_back(notify->relname, notify->extra);
        PQfreemem(notify);
    }
    // Those of the other channels stay for their own turn.
    std::erase_if(m_notifications, [&](std::pair<std::string, std::string>& notification) {
        if (notification.first != channel)
            return false;
        payloads.push_back(std::move(notification.second));
        return true;
    });
    return payloads;
}

bool PgConnection::onStandby() const
{
    const char* standby = m_conn ? PQparameterStatus(m_conn, "in_hot_standby") : nullptr;
    return standby && std::string(standby) == "on";
}

PgConnection& PgConnection::primary()
{
    if (!onStandby())
        return *this;
    if (!m_primary || !m_primary->connected()) {
        PgSessionOptions options = m_options;
        options.target = PgTarget::Primary;
        m_primary = std::make_unique<PgConnection>(m_connectionString, options);
    }
    return *m_primary;
}

void PgConnection::adoptFailure(const PgConnection& other)
{
    m_lastError = other.connected() ? other.lastError() : other.connectError();
    m_lastSqlState = other.connected() ? other.lastSqlState() : std::string();
}

void PgConnection::noteFailure(std::string reason)
{
    m_lastError = std::move(reason);
    m_lastSqlState.clear();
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
