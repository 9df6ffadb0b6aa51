// libpq behind the store's connection and result types.
#include "pg_connection.h"

#include <libpq-fe.h>

#include <QByteArray>

#include <cstdlib>

namespace {

// Seconds a connection attempt may take before it counts as failed, unless the
// connection string says otherwise: the station's sender retries later anyway.
constexpr const char* kConnectTimeout = "5";

} // namespace

void PgResult::Free::operator()(pg_result* result) const { PQclear(result); }

PgResult::PgResult(pg_result* result) : m_result(result)
{
    const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    m_ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
    if (!m_ok) {
        m_error = result ? PQresultErrorMessage(result) : "no result";
        const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
        m_sqlState = state ? state : "";
    }
}

int PgResult::rows() const { return m_ok ? PQntuples(m_result.get()) : 0; }

long long PgResult::affectedRows() const
{
    return m_ok ? std::strtoll(PQcmdTuples(m_result.get()), nullptr, 10) : 0;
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

PgConnection::PgConnection(const std::string& connection)
{
    if (!IsValidConnectionString(connection)) {
        m_connectError = "the store's connection string cannot be parsed";
        return;
    }
    // The string is expanded as dbname, so any form libpq knows (key=value or URI) works;
    // a timeout of its own, if it gives one, wins over ours.
    const char* keys[] = {"connect_timeout", "client_encoding", "dbname", nullptr};
    const char* values[] = {kConnectTimeout, "UTF8", connection.c_str(), nullptr};
    m_conn = PQconnectdbParams(keys, values, 1);
    // The server's notices (schema already there, shutdown) are for no one: the programs
    // keep no log and a window has no place for them.
    PQsetNoticeProcessor(m_conn, [](void*, const char*) {}, nullptr);
    if (PQstatus(m_conn) != CONNECTION_OK)
        m_connectError = PQerrorMessage(m_conn);
}

PgConnection::~PgConnection() { PQfinish(m_conn); }

bool PgConnection::connected() const { return m_conn && PQstatus(m_conn) == CONNECTION_OK; }

PgResult PgConnection::exec(const char* sql, const std::vector<PgParam>& params)
{
    if (!m_conn)
        return PgResult(nullptr);
    std::vector<const char*> values;
    std::vector<int> lengths;
    std::vector<int> formats;
    for (const PgParam& param : params) {
        values.push_back(param.kind == PgParam::Kind::Null ? nullptr : param.bytes.c_str());
        lengths.push_back(static_cast<int>(param.bytes.size()));
        formats.push_back(param.kind == PgParam::Kind::Binary ? 1 : 0);
    }
    return PgResult(PQexecParams(m_conn, sql, static_cast<int>(params.size()), nullptr, values.data(),
                                 lengths.data(), formats.data(), 0));
}

PgResult PgConnection::execScript(const char* sql)
{
    return PgResult(m_conn ? PQexec(m_conn, sql) : nullptr);
}

int PgConnection::socket() const { return m_conn ? PQsocket(m_conn) : -1; }

std::vector<std::string> PgConnection::takeNotifications()
{
    std::vector<std::string> channels;
    if (!m_conn)
        return channels;
    PQconsumeInput(m_conn);
    while (PGnotify* notify = PQnotifies(m_conn)) {
        channels.emplace_back(notify->relname);
        PQfreemem(notify);
    }
    return channels;
}
