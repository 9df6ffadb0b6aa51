// Sorting libpq's and the server's failures into what an operator can act on.
#include "store/pg/store_failure.h"

#include "store/pg/pg_connection.h"

#include <regex>

namespace {

bool Has(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// The SQLSTATE a verbose libpq message carries after its severity ("FATAL:  28P01: ...");
// newer libpq puts "connection to server ... failed: " in front of it.
std::string SqlStateIn(const std::string& message)
{
    static const std::regex state(R"((?:^|: )(?:FATAL|ERROR|PANIC):\s+([0-9A-Z]{5}):)");
    std::smatch match;
    return std::regex_search(message, match, state) ? match[1].str() : std::string();
}

StoreProblem ProblemOfState(const std::string& state)
{
    if (state == "28P01")
        return StoreProblem::WrongPassword;
    if (state == "28000" || state == "3D000")
        return StoreProblem::LoginRefused;
    if (state == "42501")
        return StoreProblem::Permission;
    if (state == "42P01" || state == "42883")
        return StoreProblem::SchemaMissing;
    if (state == "57P01")
        return StoreProblem::Terminated;
    if (state == "57P02" || state == "57P03")
        return StoreProblem::Restarting;
    if (state.starts_with("08") || state == "57014")
        return StoreProblem::Unreachable;
    return StoreProblem::Failed;
}

// What a message names when it carries no SQLSTATE. A connection the server ended shows
// as a TLS read error too ("SSL SYSCALL error: EOF detected"): only the words of a failed
// verification name the certificate.
StoreProblem ProblemOfWords(const std::string& message)
{
    if (Has(message, "terminating connection due to administrator command"))
        return StoreProblem::Terminated;
    if (Has(message, "the database system is starting up") || Has(message, "the database system is shutting down") ||
        Has(message, "the database system is in recovery mode") ||
        Has(message, "terminating connection because of crash of another server process"))
        return StoreProblem::Restarting;
    if (Has(message, "certificate") || Has(message, "证书") ||
        (Has(message, "SSL") && !Has(message, "SSL SYSCALL") && !Has(message, "SSL connection has been closed")))
        return StoreProblem::Certificate;
    if (Has(message, "password"))
        return StoreProblem::WrongPassword;
    if (Has(message, "cannot be parsed"))
        return StoreProblem::BadSetting;
    return StoreProblem::Unreachable;
}

} // namespace

StoreFailure ConnectFailure(const std::string& libpqMessage)
{
    const std::string state = SqlStateIn(libpqMessage);
    return {state.empty() ? ProblemOfWords(libpqMessage) : ProblemOfState(state), libpqMessage};
}

StoreFailure StatementFailure(const PgResult& result)
{
    if (result.sqlState().empty())
        return ConnectFailure(result.error());
    return {ProblemOfState(result.sqlState()), result.error()};
}

StoreFailure LastFailure(const PgConnection& connection)
{
    if (!connection.connected())
        return ConnectFailure(connection.connectError());
    // A failure without a SQLSTATE is one the server never answered (adopted from the
    // connection to a standby's primary): its words say which.
    if (connection.lastSqlState().empty())
        return connection.lastError().empty() ? StoreFailure{StoreProblem::Failed, ""}
                                              : ConnectFailure(connection.lastError());
    return {ProblemOfState(connection.lastSqlState()), connection.lastError()};
}

std::string StoreFailureMessage(const StoreFailure& failure)
{
    const std::string words = StoreProblemText(failure.problem);
    return failure.reason.empty() ? words : words + "\n" + failure.reason;
}

const char* StoreProblemText(StoreProblem problem)
{
    switch (problem) {
    case StoreProblem::None:
        return "已连接";
    case StoreProblem::BadSetting:
        return "数据库设置有误";
    case StoreProblem::Unreachable:
        return "无法连接数据库服务器";
    case StoreProblem::Terminated:
        return "数据库连接被服务器断开";
    case StoreProblem::Restarting:
        return "数据库服务器正在重启";
    case StoreProblem::WrongPassword:
        return "数据库密码错误";
    case StoreProblem::LoginRefused:
        return "数据库拒绝登录";
    case StoreProblem::Certificate:
        return "数据库证书验证失败";
    case StoreProblem::Permission:
        return "数据库权限不足";
    case StoreProblem::SchemaMissing:
        return "数据库尚未初始化";
    case StoreProblem::SchemaOlder:
        return "数据库版本过旧";
    case StoreProblem::SchemaNewer:
        return "数据库版本较新";
    case StoreProblem::Failed:
        return "数据库操作失败";
    }
    return "数据库操作失败";
}
