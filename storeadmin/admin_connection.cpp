// Building storeadmin's connection string from its options, and asking for a password.
#include "storeadmin/admin_connection.h"

#include "storeadmin/login_lines.h"

#include <libpq-fe.h>

#include <cstdio>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

constexpr int kConnectTimeoutS = 10;

bool IsConnectionString(const std::string& text)
{
    return text.find('=') != std::string::npos || text.starts_with("postgresql://") ||
           text.starts_with("postgres://");
}

// The key=value pairs of the options: a connection string given as -d first, then -h,
// -p and -U over it, as psql takes them. nullopt when -d cannot be parsed.
std::optional<std::vector<std::pair<std::string, std::string>>> Settings(const AdminConnectionOptions& options)
{
    std::vector<std::pair<std::string, std::string>> settings;
    if (IsConnectionString(options.dbname)) {
        char* error = nullptr;
        PQconninfoOption* parsed = PQconninfoParse(options.dbname.c_str(), &error);
        PQfreemem(error);
        if (!parsed)
            return std::nullopt;
        for (const PQconninfoOption* option = parsed; option->keyword; ++option) {
            // PQconninfoParse returns an entry for each keyword it knows, with a null value where
            // the string gave none. Leaving those and empty ones out lets libpq's defaults apply
            // to them.
            if (option->val && *option->val)
                settings.emplace_back(option->keyword, option->val);
        }
        // The pairs hold their own copies of the strings, so the parsed array can go.
        PQconninfoFree(parsed);
    } else if (!options.dbname.empty()) {
        settings.emplace_back("dbname", options.dbname);
    }
    const std::pair<const char*, const std::string*> overrides[] = {
        {"host", &options.host}, {"port", &options.port}, {"user", &options.user}};
    for (const auto& [key, value] : overrides) {
        if (value->empty())
            continue;
        // Removing the old pair first keeps one entry per key: host=a user=u with -h b becomes
        // user=u host=b.
        std::erase_if(settings, [key](const auto& setting) { return setting.first == key; });
        settings.emplace_back(key, *value);
    }
    return settings;
}

std::string ConnectionString(const std::vector<std::pair<std::string, std::string>>& settings)
{
    std::string text;
    for (const auto& [key, value] : settings)
        text += (text.empty() ? "" : " ") + key + "=" + ConnInfoValue(value);
    return text;
}

// The password typed on the terminal without echo; nullopt without a terminal.
std::optional<std::string> AskPassword()
{
    const int tty = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
    if (tty < 0)
        return std::nullopt;
    termios saved{};
    const bool isTerminal = ::tcgetattr(tty, &saved) == 0;
    if (isTerminal) {
        termios quiet = saved;
        // Line editing stays on, so Enter ends the input and backspace works. TCSAFLUSH also
        // throws away keys typed before the echo went off.
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(tty, TCSAFLUSH, &quiet);
    }
    const char prompt[] = "Password: ";
    [[maybe_unused]] ssize_t written = ::write(tty, prompt, sizeof prompt - 1);
    std::string password;
    char c = 0;
    while (::read(tty, &c, 1) == 1 && c != '\n')
        password += c;
    if (isTerminal)
        ::tcsetattr(tty, TCSAFLUSH, &saved);
    // The typed Enter was not echoed, so the cursor still stands behind the prompt.
    written = ::write(tty, "\n", 1);
    ::close(tty);
    if (!isTerminal)
        return std::nullopt;
    return password;
}

// libpq uses these words when the server asks for a password and it has none to send. A wrong
// password is reported in other words, so it leads to no second question.
bool ServerWantsPassword(const std::string& error) { return error.find("no password supplied") != std::string::npos; }

} // namespace

AdminConnection ConnectAdmin(const AdminConnectionOptions& options, int statementTimeoutMs)
{
    AdminConnection admin;
    auto settings = Settings(options);
    if (!settings) {
        admin.error = "the connection string given with -d cannot be parsed";
        admin.badOptions = true;
        return admin;
    }
    const PgSessionOptions session{.applicationName = "storeadmin",
                                   .statementTimeoutMs = statementTimeoutMs,
                                   .connectTimeoutS = kConnectTimeoutS};
    bool asked = false;
    // Changes settings in place, so the next ConnectionString call carries the typed password
    // instead of one given with -d. asked is set even when no terminal was found, which limits the
    // asking to once.
    const auto withPassword = [&] {
        const std::optional<std::string> password = AskPassword();
        asked = true;
        if (password) {
            std::erase_if(*settings, [](const auto& setting) { return setting.first == "password"; });
            settings->emplace_back("password", *password);
        }
    };
    if (options.askPassword)
        withPassword();
    admin.connection = std::make_unique<PgConnection>(ConnectionString(*settings), session);
    // A second try is made unless -W has already asked, -w forbids it or stdin is no terminal; a
    // cron job thus fails instead of waiting for keys.
    if (!admin.connection->connected() && !asked && !options.neverAskPassword &&
        ServerWantsPassword(admin.connection->connectError()) && ::isatty(STDIN_FILENO)) {
        withPassword();
        admin.connection = std::make_unique<PgConnection>(ConnectionString(*settings), session);
    }
    if (!admin.connection->connected()) {
        // Read before the reset, which destroys the connection the reason comes from.
        admin.error = admin.connection->connectError();
        admin.connection.reset();
    }
    return admin;
}
