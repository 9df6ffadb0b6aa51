// The logins storeadmin makes: the names a site may give them, their generated
// passwords, and the [Store] lines a desk or a companion pastes into its Vossa.ini.
#pragma once

#include <string>

// The three kinds of login the store knows.
enum class LoginKind { Desk, Manager, Viewer };

// Why the text cannot name a login, or "" when it can: ASCII letters, digits, '_' and '-',
// a letter first, at most 63 characters, and not one of the server's ("pg_") or the
// store's ("vossa_") own prefixes.
std::string LoginNameProblem(const std::string& name);

// A new password of 24 letters and digits (about 143 bits) from the kernel's random
// source; empty when that source fails.
std::string GeneratePassword();

// A value as a libpq connection string takes it: bare when that is unambiguous, else in
// single quotes with ' and \ escaped.
std::string ConnInfoValue(const std::string& value);

// How a new login's computer reaches the server.
struct LoginReach {
    std::string host;
    std::string port;
    std::string dbname;
    std::string sslmode;     // "" for libpq's default
    std::string sslrootcert; // "" for none
};

// The lines to paste into the [Store] section: the connection string with the login and
// its password under the key its programs read ("Connection" for a desk, "ManagerConnection"
// and "ViewerConnection" for the companions), and with withStation "Station=" with the
// login's name as a desk's first label.
std::string StoreSectionLines(const LoginReach& reach, const std::string& login, const std::string& password,
                              LoginKind kind, bool withStation);
