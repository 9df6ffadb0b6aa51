// Login names, passwords and the [Store] lines.
#include "storeadmin/login_lines.h"

#include <sys/random.h>

namespace {

constexpr size_t kMaxNameLength = 63; // the server's own limit on names
constexpr size_t kPasswordLength = 24;
// 62 characters, none of them a space, quote, backslash or '=', so ConnInfoValue leaves a
// generated password bare in the connection string.
constexpr char kPasswordAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// The ranges are compared directly instead of through isalpha, so the locale has no say and the
// bytes of a non-ASCII letter are refused.
bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsNameCharacter(char c) { return IsAsciiLetter(c) || (c >= '0' && c <= '9') || c == '_' || c == '-'; }

// Adds one key=value pair, with a space before it unless the line is still empty. An empty value
// adds nothing at all, which leaves libpq to its own default for that key instead of handing it an
// empty setting.
void Append(std::string& line, const char* key, const std::string& value)
{
    if (!value.empty())
        line += std::string(line.empty() ? "" : " ") + key + "=" + ConnInfoValue(value);
}

} // namespace

std::string LoginNameProblem(const std::string& name)
{
    // This test has to come first, because front() below needs at least one character.
    if (name.empty())
        return "a login needs a name";
    // PostgreSQL cuts longer identifiers short, so a longer name would end up as a role under a
    // different name than the one printed for the desk.
    if (name.size() > kMaxNameLength)
        return "a login's name has at most 63 characters";
    if (!IsAsciiLetter(name.front()))
        return "a login's name starts with a letter (A-Z, a-z)";
    for (char c : name) {
        if (!IsNameCharacter(c))
            return "a login's name holds only letters A-Z and a-z, digits, '_' and '-'";
    }
    if (name.starts_with("pg_") || name.starts_with("vossa_"))
        return "names starting with pg_ or vossa_ are the server's and the store's own";
    return std::string();
}

std::string GeneratePassword()
{
    // sizeof counts the terminating zero of the literal, so one is taken off: 63 - 1 = 62. The
    // limit is then 256 / 62 * 62 = 248, and bytes 248 to 255 are dropped. Each character is left
    // with exactly four byte values; 'A', for one, comes from 0, 62, 124 and 186.
    constexpr unsigned alphabetSize = sizeof kPasswordAlphabet - 1;
    // Bytes at or above the largest multiple of the alphabet's size are thrown away, so
    // that every character is equally likely.
    constexpr unsigned limit = 256 / alphabetSize * alphabetSize;
    std::string password;
    // A block of 64 bytes nearly always holds the 24 usable ones; if too many are dropped, another
    // block is fetched and the password goes on from where it stopped.
    while (password.size() < kPasswordLength) {
        unsigned char bytes[64];
        // A failure (-1) and a short count are treated alike. The empty string is returned even if
        // some characters were already chosen, so a caller never gets a shortened password.
        if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes))
            return std::string();
        for (unsigned char byte : bytes) {
            if (byte < limit && password.size() < kPasswordLength)
                password += kPasswordAlphabet[byte % alphabetSize];
        }
    }
    return password;
}

std::string ConnInfoValue(const std::string& value)
{
    // An empty value starts out as not bare and so comes back as '', since nothing after the '='
    // would not stand out as a value.
    bool bare = !value.empty();
    for (char c : value)
        bare = bare && c != ' ' && c != '\t' && c != '\'' && c != '\\' && c != '=';
    if (bare)
        return value;
    std::string quoted = "'";
    for (char c : value) {
        // The backslash goes in before the character it protects: it's becomes 'it\'s', and a
        // single backslash becomes two.
        if (c == '\'' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "'";
}

std::string StoreSectionLines(const LoginReach& reach, const std::string& login, const std::string& password,
                              LoginKind kind, bool withStation)
{
    // For a desk this builds, for example, host=db1 port=5432 dbname=site user=gate1 password=...
    // on one line. Settings that are empty in the reach are left out by Append.
    std::string connection;
    Append(connection, "host", reach.host);
    Append(connection, "port", reach.port);
    Append(connection, "dbname", reach.dbname);
    Append(connection, "user", login);
    Append(connection, "password", password);
    Append(connection, "sslmode", reach.sslmode);
    Append(connection, "sslrootcert", reach.sslrootcert);
    const char* key = kind == LoginKind::Manager  ? "ManagerConnection"
                      : kind == LoginKind::Viewer ? "ViewerConnection"
                                                  : "Connection";
    std::string lines = "[Store]\n" + std::string(key) + "=" + connection + "\n";
    // Both conditions must hold: managers and viewers get no Station line even when the caller
    // asks for one.
    if (withStation && kind == LoginKind::Desk)
        lines += "Station=" + login + "\n";
    return lines;
}
