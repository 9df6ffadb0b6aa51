// add-desk, add-login, new-password and remove-login: the logins of a site's desks,
// managers and viewers. Names reach the SQL only through the server's format() with %I
// (an identifier, quoted as needed) and the password only as a SCRAM verifier made here,
// so the clear password never travels to the server or into its log.
#include "storeadmin/admin_verbs.h"

#include "storeadmin/login_lines.h"
#include "store/pg/pg_connection.h"
#include "store/schema/store_schema.h"

#include <cstdio>
#include <optional>

namespace {

// Returns a reference into the given roles, so it is good only as long as that object lives. The
// return after the switch covers a value outside the enumeration.
const std::string& GroupRole(const StoreRoles& roles, LoginKind kind)
{
    switch (kind) {
    case LoginKind::Desk:
        return roles.desk;
    case LoginKind::Manager:
        return roles.manager;
    case LoginKind::Viewer:
        return roles.viewer;
    }
    return roles.desk;
}

// The roles of the store in this database (named after the store), or nullopt after
// saying why they cannot be read.
std::optional<StoreRoles> RolesHere(PgConnection& connection)
{
    StoreFailure failure;
    // StoreName fills in the failure when it gives no name. It is reported here, so callers that
    // get nullopt only have to return their status.
    const std::optional<std::string> name = StoreName(connection, failure);
    if (!name) {
        Refused(failure);
        return std::nullopt;
    }
    return RolesOfStore(*name);
}

const char* KindWord(LoginKind kind)
{
    switch (kind) {
    case LoginKind::Desk:
        return "desk";
    case LoginKind::Manager:
        return "manager";
    case LoginKind::Viewer:
        return "viewer";
    }
    return "desk";
}

// What the server knows of a role of that name.
struct ExistingRole {
    // True for a role of any sort, including one that cannot log in. With kind unset it means the
    // name is taken by something storeadmin did not make.
    bool exists = false;
    std::optional<LoginKind> kind; // set when it is a login made by storeadmin
};

// Two kinds of "no" come out of this: nullopt means the query failed and has been reported, while
// a result with exists false means the server has no such role. Callers must test them in that
// order.
std::optional<ExistingRole> FindRole(PgConnection& connection, const std::string& name, const StoreRoles& roles)
{
    // The inner query looks only at direct membership in the three group roles. LIMIT 1 keeps it
    // to a single value, as a subquery in the select list must be; a login in several groups
    // counts under the first by name. Membership in the full view role is not looked at and does
    // not change the kind.
    const PgResult found = connection.exec(
        "SELECT r.rolcanlogin, (SELECT g.rolname FROM pg_auth_members m JOIN pg_roles g ON g.oid = m.roleid"
        "   WHERE m.member = r.oid AND g.rolname IN ($2, $3, $4) ORDER BY 1 LIMIT 1)"
        " FROM pg_roles r WHERE r.rolname = $1",
        {PgParam::Text(name), PgParam::Text(roles.desk), PgParam::Text(roles.manager), PgParam::Text(roles.viewer)});
    if (!found.ok()) {
        Refused(StatementFailure(found));
        return std::nullopt;
    }
    ExistingRole role;
    role.exists = found.rows() == 1;
    // Booleans arrive as the text "t" or "f". A null second column means the role is in none of
    // the three groups, and its kind then stays unset.
    if (role.exists && found.text(0, 0) == "t" && !found.isNull(0, 1)) {
        const std::string group = found.text(0, 1);
        // The query can return only one of the three names, so what is neither desk nor manager
        // must be viewer.
        role.kind = group == roles.desk      ? LoginKind::Desk
                    : group == roles.manager ? LoginKind::Manager
                                             : LoginKind::Viewer;
    }
    return role;
}

// A login of storeadmin's by that name in a ready store, or nullopt after saying why not.
std::optional<LoginKind> MadeHere(PgConnection& connection, const std::string& name)
{
    // The checks run from the store to its roles to the login, each needing the one before. Each
    // failing step prints its own message, so the caller adds none.
    if (!StoreReady(connection))
        return std::nullopt;
    const std::optional<StoreRoles> roles = RolesHere(connection);
    if (!roles)
        return std::nullopt;
    const std::optional<ExistingRole> role = FindRole(connection, name, *roles);
    if (!role)
        return std::nullopt;
    if (!role->exists) {
        Refused("there is no login \"" + name + "\" on this server");
        return std::nullopt;
    }
    // This keeps new-password and remove-login away from roles that belong to the server's
    // administrators or to other applications, even when the name typed matches one.
    if (!role->kind) {
        Refused("\"" + name + "\" is not a login made by storeadmin (a LOGIN member of " + roles->desk + ", " +
                roles->manager + " or " + roles->viewer + "): it is left alone");
        return std::nullopt;
    }
    return role->kind;
}

// Runs a statement the server builds with format() from fixed text and bound values.
bool RunFormatted(PgConnection& connection, const char* format, const std::vector<PgParam>& values)
{
    // The format text is pasted between single quotes, so it must be fixed text without a quote of
    // its own; names and verifiers go in as bound values. "DROP ROLE %I" with one value becomes
    // SELECT format('DROP ROLE %I', $1::text).
    std::string call = "SELECT format('" + std::string(format) + "'";
    // Counts from 1 because the server numbers parameters from $1. The cast gives each argument a
    // definite type, which format() does not settle by itself as it takes arguments of any type.
    for (size_t at = 1; at <= values.size(); ++at)
        call += ", $" + std::to_string(at) + "::text";
    call += ")";
    const PgResult built = connection.exec(call.c_str(), values);
    if (!built.ok() || built.rows() != 1) {
        Refused(StatementFailure(built));
        return false;
    }
    // The second trip runs the text the server has just built. Two trips are needed because
    // statements such as CREATE ROLE and DROP ROLE accept no bound parameters.
    const PgResult done = connection.execScript(built.text(0, 0).c_str());
    if (!done.ok())
        Refused(StatementFailure(done));
    return done.ok();
}

// Where the new login connects: as this command did, unless the options say otherwise.
LoginReach Reach(const PgConnection& connection, const LoginReach& given)
{
    const PgConnection::Target target = connection.target();
    // Starting from the given reach keeps its sslmode and sslrootcert as they are; only an empty
    // host or port is filled from this connection. The database is the connected one in every
    // case, since that is where the store was found.
    LoginReach reach = given;
    if (reach.host.empty())
        reach.host = target.host;
    if (reach.port.empty())
        reach.port = target.port;
    reach.dbname = target.dbname;
    // libpq takes a host that starts with "/" as a socket folder, which means something only on
    // the server's own machine. The note goes to stderr so that stdout holds nothing but the lines
    // to paste.
    if (given.host.empty() && target.host.starts_with("/"))
        std::fprintf(stderr,
                     "storeadmin: note: this command reached the server through the local socket folder %s; "
                     "for desks on other machines give the server's name with --server-host\n",
                     target.host.c_str());
    return reach;
}

// A new password for the login, set on the server as a verifier; "" after a failure.
std::string SetNewPassword(PgConnection& connection, const std::string& name, bool create, const std::string& group)
{
    const std::string password = GeneratePassword();
    if (password.empty()) {
        Refused("the system's random source gave no bytes for a password");
        return std::string();
    }
    // The verifier is computed before any statement is built, so the SQL below carries only the
    // verifier.
    const std::string verifier = connection.hashPassword(password, name);
    if (verifier.empty()) {
        Refused("the password could not be hashed: " + connection.connectError());
        return std::string();
    }
    const bool done =
        create ? RunFormatted(connection, "CREATE ROLE %I LOGIN PASSWORD %L IN ROLE %I",
                              {PgParam::Text(name), PgParam::Text(verifier), PgParam::Text(group)})
               : RunFormatted(connection, "ALTER ROLE %I PASSWORD %L", {PgParam::Text(name), PgParam::Text(verifier)});
    // The password is handed back only after the server took the verifier, so no caller can print
    // one that was not set.
    return done ? password : std::string();
}

} // namespace

int RunAddLogin(PgConnection& connection, const AdminCommand& command)
{
    // add-desk fixes the kind by its verb; add-login brings it in the command.
    const LoginKind kind = command.verb == Verb::AddDesk ? LoginKind::Desk : command.kind;
    if (!StoreReady(connection))
        return kExitRefused;
    const std::optional<StoreRoles> roles = RolesHere(connection);
    if (!roles)
        return kExitRefused;
    const std::optional<ExistingRole> role = FindRole(connection, command.name, *roles);
    if (!role)
        return kExitRefused;
    // An existing role is never changed here. The hint about new-password is added only when the
    // role has a kind, because MadeHere would refuse that verb for any other role.
    if (role->exists)
        return Refused("a role named \"" + command.name + "\" already exists on this server: choose another name" +
                       (role->kind ? ", or give it a new password with storeadmin new-password " + command.name : ""));
    const std::string password = SetNewPassword(connection, command.name, true, GroupRole(*roles, kind));
    if (password.empty())
        return kExitRefused;
    // Full view is a second membership beside the viewer, manager or desk group, given by a
    // statement of its own once the role exists.
    if (command.fullView &&
        !RunFormatted(connection, "GRANT %I TO %I", {PgParam::Text(roles->fullView), PgParam::Text(command.name)}))
        return kExitRefused;
    const bool desk = kind == LoginKind::Desk;
    // This is the only time the password is shown; the server holds just the verifier. With
    // withStation true, a desk also gets its login's name as its first label.
    std::fputs(StoreSectionLines(Reach(connection, command.reach), command.name, password, kind, true).c_str(), stdout);
    std::fprintf(stderr,
                 "storeadmin: %s login \"%s\" made; paste the lines above into the [Store] section of %s "
                 "(the password is shown only this once)\n",
                 KindWord(kind), command.name.c_str(),
                 desk ? "that desk's Vossa.ini" : "the Vossa.ini of the folder its programs open");
    return kExitDone;
}

int RunNewPassword(PgConnection& connection, const AdminCommand& command)
{
    // The kind comes from the login's group on the server, not from the command line, so the lines
    // printed below carry the right connection key.
    const std::optional<LoginKind> kind = MadeHere(connection, command.name);
    if (!kind)
        return kExitRefused;
    // With create false the group is not used, hence the empty string; the login's memberships
    // stay as they are.
    const std::string password = SetNewPassword(connection, command.name, false, std::string());
    if (password.empty())
        return kExitRefused;
    // No Station line this time: the desk has its label already, and only the connection line is
    // to be replaced.
    std::fputs(StoreSectionLines(Reach(connection, command.reach), command.name, password, *kind, false).c_str(), stdout);
    std::fprintf(stderr,
                 "storeadmin: %s login \"%s\" has a new password; replace its connection line in its Vossa.ini "
                 "with the one above (the old password no longer works)\n",
                 KindWord(*kind), command.name.c_str());
    return kExitDone;
}

int RunRemoveLogin(PgConnection& connection, const AdminCommand& command)
{
    const std::optional<LoginKind> kind = MadeHere(connection, command.name);
    if (!kind)
        return kExitRefused;
    // PostgreSQL removes the role's memberships along with it, but refuses to drop a role that
    // still owns objects or holds privileges; that refusal is printed by RunFormatted.
    if (!RunFormatted(connection, "DROP ROLE %I", {PgParam::Text(command.name)}))
        return kExitRefused;
    std::printf("%s login \"%s\" removed; what it stored stays, and a login made again under this name "
                "takes over its desks\n",
                KindWord(*kind), command.name.c_str());
    return kExitDone;
}
