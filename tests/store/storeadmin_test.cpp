// The administrator's command, run as a site administrator runs it (a process against
// the test's own server): init and upgrade, the logins it makes and exactly what each may
// do, the desk list, confirm-restore, and clear refusals of bad input.
#include "pg_test_server.h"
#include "store_fixture.h"

#include "store/data/store_blacklist.h"
#include "store/data/store_desk.h"
#include "store/data/store_hits.h"
#include "store/data/store_reads.h"
#include "store/schema/schema_sql.h"
#include "store/schema/store_schema.h"
#include "temp_dir.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// One finished run of the command. The status starts at -1, a value that no expectation in these
// tests asks for, so a run that never finished or that crashed cannot pass for a success or for
// one of the refusals, which are 1, 2 and 3.
struct AdminRun {
    int status = -1;
    std::string out;
    std::string err;
};

// A store as the first programs made it: the version table, then version 1's tables.
std::string VersionOneStore()
{
    // The version number and the tables of step 1 go out as one script. Whichever role the session
    // holds when it runs becomes the owner of the tables, and the upgrade test relies on this by
    // running it under its shared desk role.
    return std::string("CREATE TABLE vossa_schema (version integer NOT NULL); INSERT INTO vossa_schema VALUES (1);") +
           kStep1Sql;
}

// Everything about every read, in one value, to tell that none changed.
constexpr const char* kReadsFingerprint =
    "SELECT count(*) || ':' || coalesce(md5(string_agg(concat_ws('|', id, station, encode(stamp, 'hex'), read_at,"
    " md5(base_message), md5(coalesce(photo, ''::bytea)), name, sex, id_number, latest_address, received_at),"
    " ',' ORDER BY id)), '') FROM vossa_reads";

// An empty part is found in any text. An expectation that a password is absent therefore means
// something only once the password is known not to be empty, which is why the callers check its
// length or emptiness.
bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The value of "Key=" among printed lines.
std::string PrintedValue(const std::string& text, const std::string& key)
{
    // This takes the first "key=" anywhere in the text, not just at the start of a line. Asking
    // for "Connection" therefore also finds the tail of "ManagerConnection=" and
    // "ViewerConnection=", which AddLogin uses. A missing key gives an empty string.
    const size_t at = text.find(key + "=");
    if (at == std::string::npos)
        return std::string();
    // With "Station=gate2\n" the key is 7 long, so the value starts at 8, the newline is at 13 and
    // 5 characters are taken. If no newline follows, find returns npos, the length becomes larger
    // than what is left, and substr stops at the end of the text.
    const size_t start = at + key.size() + 1;
    return text.substr(start, text.find('\n', start) - start);
}

// Takes the password out of a connection string of the form "key=value key=value". It expects an
// unquoted value without spaces, since the first space ends it.
std::string PasswordIn(const std::string& connection)
{
    // The leading space in the key makes the match start at a new keyword, so the tail of a longer
    // keyword does not count. The added newline ends the value when the password comes last. In
    // "host=h password=abc user=u" the printed value is "abc user=u", and the cut at the space
    // leaves "abc".
    const std::string value = PrintedValue(connection + "\n", " password");
    return value.substr(0, value.find(' '));
}

// The fixture keeps two ways into one server: the command as a separate process, and a direct
// administrator's connection that prepares data and checks what the command did. GoogleTest builds
// a new fixture for each test, so roles, schema versions and server settings changed in one test
// do not reach the next.
class StoreAdmin : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test's body, so no test goes on with
        // a server that did not start or with a connection that is not there.
        ASSERT_EQ(server.error(), "");
        admin = std::make_unique<PgConnection>(server.connection());
        ASSERT_TRUE(admin->connected()) << admin->connectError();
    }

    // storeadmin with the test's server as its -d connection string; nothing of the
    // environment's own PG* variables.
    AdminRun Run(std::vector<std::string> args, const std::vector<std::pair<QString, QString>>& env = {},
                 bool withConnection = true)
    {
        // The connection goes in front of the test's own arguments, so options such as "-U gate4"
        // follow it on the command line. The tests of a desk's login depend on that later user
        // being the one the command connects as.
        if (withConnection)
            args.insert(args.begin(), {"-d", server.connection()});
        // The rest of the environment is kept, because the process may need its paths and library
        // settings. The PG* names are removed so that a developer's own PGHOST or PGPASSWORD
        // cannot change the result. The loop walks over a separate list of the keys, so removing
        // entries meanwhile does not disturb it.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const QString& key : environment.keys()) {
            if (key.startsWith("PG"))
                environment.remove(key);
        }
        // The test's variables go in after the cleaning. In the other order, the PGHOST or
        // PGPASSWORD that a test passes on purpose would be stripped along with the inherited
        // ones.
        for (const auto& [key, value] : env)
            environment.insert(key, value);
        QProcess process;
        process.setProcessEnvironment(environment);
        QStringList arguments;
        for (const std::string& arg : args)
            arguments << QString::fromStdString(arg);
        process.start(SUITE_BIN_DIR "/storeadmin", arguments);
        // Closing the input gives the command an end of file at once. If it read standard input
        // for an answer, it would get nothing instead of waiting until the time limit.
        process.closeWriteChannel();
        AdminRun run;
        // This is also false when the program could not be started. The run then comes back with
        // status -1 and empty texts, and destroying the QProcess kills a process that is still
        // running.
        if (!process.waitForFinished(60000))
            return run;
        // After a crash the exit code has no meaning, so the exit status is looked at first and a
        // crash is given as -1.
        run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        run.out = process.readAllStandardOutput().toStdString();
        run.err = process.readAllStandardError().toStdString();
        return run;
    }

    // The connection string add-desk or add-login printed for the new login.
    std::string AddLogin(const std::vector<std::string>& args)
    {
        // The checks here are EXPECT and not ASSERT because the function returns a value, and a
        // fatal assertion can stand only in a function that returns void. After a failure the
        // result may be an empty string, so callers go on to check the connection or the password
        // themselves.
        const AdminRun run = Run(args);
        EXPECT_EQ(run.status, 0) << run.err;
        // Each kind of login under the key its programs read.
        const auto given = [&](const char* option) { return std::find(args.begin(), args.end(), option) != args.end(); };
        // The expected heading and key follow from the arguments: "--manager" asks for
        // ManagerConnection, "--viewer" for ViewerConnection, and anything else, such as add-desk,
        // for plain Connection. The heading is part of the match, so the key must stand directly
        // under "[Store]".
        const char* key = given("--manager") ? "[Store]\nManagerConnection="
                          : given("--viewer") ? "[Store]\nViewerConnection="
                                              : "[Store]\nConnection=";
        EXPECT_TRUE(Has(run.out, key)) << run.out;
        return PrintedValue(run.out, "Connection");
    }

    // The server asks every login but the superuser for its password, as a site's does.
    void RequirePasswords()
    {
        // The server is asked for the path of its own access file, so the helper needs no
        // knowledge of where the test server keeps its data.
        const PgResult file = admin->exec("SELECT setting FROM pg_settings WHERE name = 'hba_file'");
        ASSERT_EQ(file.rows(), 1);
        // COPY makes the server itself write the file, replacing its whole content with two lines.
        // PostgreSQL uses the first line that matches, so the trust line for vossa must come
        // before the general one, and ORDER BY fixes that order. Without it the administrator
        // could be asked for a password as well. There is no host line, so after this the server
        // accepts local socket connections alone.
        const std::string copy =
            "COPY (SELECT line FROM (VALUES (1, 'local all vossa trust'), (2, 'local all all scram-sha-256'))"
            " v (n, line) ORDER BY n) TO '" + file.text(0, 0) + "'";
        ASSERT_TRUE(admin->execScript(copy.c_str()).ok());
        // The call only signals the server and returns before the new rules are in force, so its
        // success is not yet proof of them.
        ASSERT_TRUE(admin->exec("SELECT pg_reload_conf()").ok());
        // The server rereads the file a moment after the signal.
        ASSERT_TRUE(WaitFor([&] {
            // The refusal in the first half would hold under the old rules too, because no such
            // role exists. The second half tells them apart: under trust the error would be about
            // the missing role, whereas under the new rules the attempt without a password fails
            // with an error that speaks of the password.
            return !PgConnection(server.connection() + " user=nobody_at_all password=x").connected() &&
                   Has(PgConnection(server.connection() + " user=nobody_at_all").connectError(), "password");
        }, 5000));
    }

    // The server is declared before the connection, and members are destroyed in reverse order.
    // The administrator's connection is thus closed before the server it belongs to goes away.
    PgTestServer server;
    std::unique_ptr<PgConnection> admin;
};

// A refusal for want of a right (not a typo in the statement passing for one).
void ExpectRefused(PgConnection& connection, const char* sql, const std::vector<PgParam>& params = {})
{
    // The checks after this do not stop the test, so in a loop over many statements one that is
    // wrongly allowed does not hide the results of those after it.
    const PgResult result = connection.exec(sql, params);
    EXPECT_FALSE(result.ok()) << sql;
    // 42501 is PostgreSQL's code for insufficient privilege. A misspelt table would give 42P01 and
    // a syntax error 42601, so a statement that fails for such a reason does not count as refused.
    EXPECT_EQ(result.sqlState(), "42501") << sql << ": " << result.error();
}

// The counterpart of ExpectRefused. It looks at success alone and not at the rows, so an empty
// result passes too.
void ExpectAllowed(PgConnection& connection, const char* sql, const std::vector<PgParam>& params = {})
{
    const PgResult result = connection.exec(sql, params);
    EXPECT_TRUE(result.ok()) << sql << ": " << result.error();
}

SystemTime At(int day)
{
    // Eight in the morning on the given day of March 2026. The day is the fourth field, after a
    // third one left at 0. Every date made here falls in one month, which the upgrade test relies
    // on when it looks for all its reads in a single partition.
    return SystemTime{2026, 3, 0, uint16_t(day), 8, 0, 0, 0};
}

} // namespace

TEST_F(StoreAdmin, InitTwiceIsHarmlessAndFindsItsConnectionAsPsqlDoes)
{
    const AdminRun first = Run({"init"});
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_TRUE(Has(first.out, "store created at version " + std::to_string(kStoreSchemaVersion))) << first.out;
    // The store's identifier is read back from the table to compare with what the command prints.
    // The second init must print the same one, which shows that it found the existing store and
    // did not make another.
    const PgResult store = admin->exec("SELECT store_id FROM vossa.vossa_store");
    ASSERT_EQ(store.rows(), 1);
    EXPECT_TRUE(Has(first.out, store.text(0, 0)));

    // A read and a blacklist entry go in between the two runs, so that a second init which made
    // the tables afresh would show up as lost data and not just as a different message.
    const StoreDesk desk = TestDesk(*admin, "Gate 1");
    ASSERT_EQ(StoreRead(*admin, desk, PersonRead(1, At(2))), StoreReadResult::Stored);
    ASSERT_EQ(AddServerBlacklistEntry(*admin, {PersonIdNumber(2), "x"}, ""), ServerAddResult::Added);
    const std::string reads = admin->exec(kReadsFingerprint).text(0, 0);

    // Again, this time from libpq's variables alone.
    const size_t socketEnd = server.connection().find(' ');
    // The connection string must start with "host=" for this: 5 characters are skipped and the
    // rest up to the first space is kept. For "host=/tmp/s port=1" the space is at 11, so 6
    // characters are taken and "/tmp/s" remains.
    const QString socket = QString::fromStdString(server.connection().substr(5, socketEnd - 5));
    // The last argument leaves out -d, so the three variables are all that leads the command to
    // the server. No PGPORT is given, which leaves the port to libpq's default.
    const AdminRun second =
        Run({"init"}, {{"PGHOST", socket}, {"PGUSER", "vossa"}, {"PGDATABASE", "postgres"}}, false);
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_TRUE(Has(second.out, "already at version " + std::to_string(kStoreSchemaVersion))) << second.out;
    EXPECT_TRUE(Has(second.out, store.text(0, 0)));
    EXPECT_EQ(admin->exec(kReadsFingerprint).text(0, 0), reads);
    // Counting one event and one store row shows that the second init neither repeated the history
    // nor added a second store.
    EXPECT_EQ(ServerNumber(*admin, "SELECT count(*) FROM vossa.vossa_blacklist_events"), 1);
    EXPECT_EQ(ServerNumber(*admin, "SELECT count(*) FROM vossa.vossa_store"), 1);

    // At the current version upgrade has nothing to do either, and it ends with status 0 like
    // init, so a script can run it again without testing the version first.
    const AdminRun upgrade = Run({"upgrade"});
    EXPECT_EQ(upgrade.status, 0) << upgrade.err;
    EXPECT_TRUE(Has(upgrade.out, "already at version " + std::to_string(kStoreSchemaVersion))) << upgrade.out;
}

TEST_F(StoreAdmin, ADeskLoginWorksAsItselfAndIsRefusedEverythingElse)
{
    ASSERT_EQ(Run({"init"}).status, 0);
    // The password rule is in force before the login is made. If the server still trusted
    // everyone, the connections below would succeed even with a wrong printed password.
    RequirePasswords();
    const AdminRun made = Run({"add-desk", "gate2"});
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_TRUE(Has(made.out, "[Store]\nConnection="));
    EXPECT_EQ(PrintedValue(made.out, "Station"), "gate2");
    const std::string gate2Connection = PrintedValue(made.out, "Connection");
    const std::string password = PasswordIn(gate2Connection);
    EXPECT_EQ(password.size(), 24u) << gate2Connection;
    // The password belongs on standard output with the lines to copy. It must not turn up among
    // the messages on standard error, which are often logged.
    EXPECT_FALSE(Has(made.err, password));
    // The server keeps a verifier made on the client, never the password.
    const PgResult kept = admin->exec("SELECT rolpassword FROM pg_authid WHERE rolname = 'gate2'");
    ASSERT_EQ(kept.rows(), 1);
    // The prefix is that of a stored SCRAM verifier. The next check, that the password does not
    // occur in the kept text, means something because its length was checked above.
    EXPECT_TRUE(kept.text(0, 0).starts_with("SCRAM-SHA-256$")) << kept.text(0, 0);
    EXPECT_FALSE(Has(kept.text(0, 0), password));

    const std::string gate3Connection = AddLogin({"add-desk", "gate3"});
    EXPECT_NE(PasswordIn(gate3Connection), password);
    PgConnection gate3(gate3Connection);
    ASSERT_TRUE(gate3.connected()) << gate3.connectError();
    StoreFailure failure;
    // This desk greets first, through its own login, so its identity is already taken when the
    // other login tries to use it further down. Without this greeting those refusals would have no
    // owner to rest on.
    const StoreDesk gate3Desk{"00000000-0000-4000-8000-000000000003", "Gate 3"};
    ASSERT_TRUE(GreetStore(gate3, gate3Desk, 0, failure)) << failure.reason;

    PgConnection desk(gate2Connection);
    ASSERT_TRUE(desk.connected()) << desk.connectError();
    const StoreDesk own{"00000000-0000-4000-8000-000000000002", "Gate 2"};
    ASSERT_TRUE(GreetStore(desk, own, 3, failure)) << failure.reason;
    EXPECT_EQ(StoreRead(desk, own, PersonRead(1, At(2))), StoreReadResult::Stored);
    // The desk adds this entry itself and under its own identity. The later refusal to delete it
    // therefore shows that having added an entry gives a desk no right to take it away.
    EXPECT_EQ(AddServerBlacklistEntry(desk, {PersonIdNumber(5), "seen at gate 2"}, own.id), ServerAddResult::Added);
    ExpectAllowed(desk, "SELECT * FROM vossa.vossa_blacklist");
    ExpectAllowed(desk, "SELECT * FROM vossa.vossa_blacklist_events");

    // Another desk's identity: neither its greeting nor its reads nor its events.
    EXPECT_FALSE(GreetStore(desk, gate3Desk, 0, failure));
    // The reason is checked as well as the failure, because a lost connection or a wrong schema
    // would also make the greeting fail.
    EXPECT_EQ(failure.problem, StoreProblem::Permission) << failure.reason;
    ExpectRefused(desk,
                  "INSERT INTO vossa.vossa_reads (desk_id, station, stamp, read_at, base_message, name, sex, id_number)"
                  " VALUES ($1, 'Gate 3', '\\x01', now(), '\\x01', 'x', '1', '1')",
                  {PgParam::Text(gate3Desk.id)});
    // The same kind of call succeeds above with the desk's own identity, so what is tried here is
    // the identity in the last argument and not the right to add to the blacklist.
    ExpectRefused(desk, "SELECT vossa.vossa_blacklist_add('910102199001010999', 'x', $1)", {PgParam::Text(gate3Desk.id)});
    ExpectRefused(desk, "SELECT * FROM vossa.vossa_desk_read_keys($1, '2000-01-01', '2100-01-01')",
                  {PgParam::Text(gate3Desk.id)});
    // Nothing but adding and reading.
    for (const char* sql : {
             "DELETE FROM vossa.vossa_reads",
             "UPDATE vossa.vossa_reads SET name = 'x'",
             "TRUNCATE vossa.vossa_reads",
             "DROP TABLE vossa.vossa_reads",
             "CREATE TABLE vossa_mine (a integer)",
             "SELECT count(*) FROM vossa.vossa_reads",
             "SELECT * FROM vossa.vossa_desks",
             "UPDATE vossa.vossa_desks SET label = 'x'",
             "DELETE FROM vossa.vossa_blacklist",
             "INSERT INTO vossa.vossa_blacklist VALUES ('1', 'x')",
             "DELETE FROM vossa.vossa_blacklist_events",
             "UPDATE vossa.vossa_blacklist_events SET value = 'x'",
             "UPDATE vossa.vossa_store SET epoch = epoch + 1",
         })
        ExpectRefused(desk, sql);
    // Both ways to a deletion are closed to a desk: the function that managers use, and an event
    // written by hand into the history, even when the desk gives its own identity for it.
    ExpectRefused(desk, "SELECT vossa.vossa_blacklist_delete($1, $2)", {PgParam::Text(PersonIdNumber(5)), PgParam::Text(own.id)});
    ExpectRefused(desk, "INSERT INTO vossa.vossa_blacklist_events (id_number, action, desk_id) VALUES ($1, 'delete', $2)",
                  {PgParam::Text(PersonIdNumber(5)), PgParam::Text(own.id)});
    // The administrator counts after all the refused statements. One read and one blacklist entry
    // are left, the two this desk was allowed to store, so no refused statement had an effect
    // before it failed.
    EXPECT_EQ(ServerNumber(*admin, "SELECT count(*) FROM vossa.vossa_reads"), 1);
    EXPECT_EQ(ServerNumber(*admin, "SELECT count(*) FROM vossa.vossa_blacklist"), 1);

    // The administrator sees both desks after their greetings.
    const AdminRun list = Run({"list-desks"});
    ASSERT_EQ(list.status, 0) << list.err;
    EXPECT_TRUE(Has(list.out, own.id + "  Gate 2")) << list.out;
    EXPECT_TRUE(Has(list.out, gate3Desk.id + "  Gate 3")) << list.out;
    EXPECT_TRUE(Has(list.out, "(2 desks)")) << list.out;
    EXPECT_FALSE(Has(list.out, password));
}

TEST_F(StoreAdmin, AManagerChangesTheBlacklistThroughItsHistoryAndAViewerOnlyReads)
{
    ASSERT_EQ(Run({"init"}).status, 0);
    RequirePasswords();
    // The administrator makes a desk and a read first, so the attempts to delete or change reads
    // further down are made against a table that is not empty.
    const StoreDesk desk = TestDesk(*admin, "Gate 1");
    ASSERT_EQ(StoreRead(*admin, desk, PersonRead(1, At(2))), StoreReadResult::Stored);
    PgConnection manager(AddLogin({"add-login", "chief", "--manager"}));
    PgConnection viewer(AddLogin({"add-login", "clerk", "--viewer"}));
    ASSERT_TRUE(manager.connected()) << manager.connectError();
    ASSERT_TRUE(viewer.connected()) << viewer.connectError();
    const std::string number = PersonIdNumber(7);

    // The desk argument is empty because a manager acts from no desk. The history then has to tell
    // who acted by the login, which the query below reads.
    EXPECT_EQ(AddServerBlacklistEntry(manager, {number, "wanted"}, ""), ServerAddResult::Added);
    EXPECT_EQ(DeleteServerBlacklistEntry(manager, number, ""), true);
    const PgResult history = admin->exec("SELECT action, login FROM vossa.vossa_blacklist_events ORDER BY seq");
    // Deleting an entry adds a second event instead of removing the first, so both rows must be
    // there. Ordering by seq gives them in the order in which they were made, and the joined text
    // checks both actions and both logins at once.
    ASSERT_EQ(history.rows(), 2);
    EXPECT_EQ(history.text(0, 0) + history.text(0, 1) + history.text(1, 0) + history.text(1, 1),
              "addchiefdeletechief");
    // Reads only through the functions that log them; the manager reads the history and
    // the desks' labels, the viewer neither.
    ExpectAllowed(manager, "SELECT * FROM vossa.vossa_desks");
    ExpectAllowed(manager, "SELECT * FROM vossa.vossa_blacklist_events");
    ExpectRefused(viewer, "SELECT * FROM vossa.vossa_blacklist_events");
    // Manager and viewer go through the same list, since for raw reads, the history and the
    // blacklist table their rights end at the same place. Even the manager, who has just added and
    // deleted an entry, may not delete from the table directly.
    for (PgConnection* reader : {&manager, &viewer}) {
        ExpectRefused(*reader, "SELECT count(*) FROM vossa.vossa_reads");
        for (const char* sql : {"DELETE FROM vossa.vossa_reads", "UPDATE vossa.vossa_reads SET name = 'x'", "DROP TABLE vossa.vossa_reads",
                                "DELETE FROM vossa.vossa_blacklist_events", "DELETE FROM vossa.vossa_blacklist",
                                "CREATE TABLE vossa_mine (a integer)"})
            ExpectRefused(*reader, sql);
    }
    // A manager's events carry its own name only.
    ExpectRefused(manager, "INSERT INTO vossa.vossa_blacklist_events (id_number, action, login) VALUES ('1', 'add', 'gate1')");
    // These are the blacklist functions the viewer lacks. They are called with the number the
    // manager used, so the arguments are of a kind that the store accepts from a login with the
    // right.
    ExpectRefused(viewer, "SELECT vossa.vossa_blacklist_add($1, 'x', NULL)", {PgParam::Text(number)});
    ExpectRefused(viewer, "SELECT vossa.vossa_blacklist_delete($1, NULL)", {PgParam::Text(number)});
    ExpectRefused(viewer, "INSERT INTO vossa.vossa_blacklist_events (id_number, action) VALUES ('1', 'add')");
    ExpectRefused(viewer, "INSERT INTO vossa.vossa_reads (desk_id, station, stamp, read_at, base_message, name, sex, id_number)"
                          " VALUES (NULL, 'x', '\\x01', now(), '\\x01', 'x', '1', '1')");
    // The two events are still the manager's own add and delete, so none of the refused inserts or
    // calls left a line in the history.
    EXPECT_EQ(ServerNumber(*admin, "SELECT count(*) FROM vossa.vossa_blacklist_events"), 2);
}

TEST_F(StoreAdmin, UpgradeOfAVersionOneStoreKeepsEveryReadAndMakesTheBlacklistItsHistory)
{
    // The old site: one login for every desk, which made and owns the tables.
    ASSERT_TRUE(admin->execScript("CREATE ROLE sitedesk LOGIN; GRANT CREATE ON SCHEMA public TO sitedesk;"
                                  " SET ROLE sitedesk").ok());
    // The session holds the role sitedesk at this point, so that role becomes the owner of the old
    // tables. The warning about REASSIGN OWNED, expected after the upgrade, depends on it.
    ASSERT_TRUE(admin->execScript(VersionOneStore().c_str()).ok());
    // Reads 1 to 4 carry the first station name and reads 5 and 6 the second. That gives the "6
    // reads from 2 station names" of the upgrade and, later, 4 reads for the adopting desk with 2
    // left over.
    for (int n = 1; n <= 6; ++n) {
        const StoredRead read = PersonRead(n, At(n));
        ASSERT_TRUE(admin->exec("INSERT INTO vossa_reads (station, stamp, read_at, base_message, photo, name, sex,"
                                " id_number) VALUES ($1, $2, $3, $4, $5, $6, '1', $7)",
                                {PgParam::Text(n <= 4 ? "南门 1" : "Gate 2"), PgParam::Binary(read.stamp),
                                 PgParam::Text(ServerTimeText(At(n))), PgParam::Binary(read.baseMessage),
                                 PgParam::Binary(read.photo), PgParam::Text(NumberedPerson(n).name),
                                 PgParam::Text(PersonIdNumber(n))})
                        .ok());
    }
    // Number 3 also has a read and numbers 8 and 9 have none, so the entries must move to the new
    // history whether or not the person was ever read. Their order here is the order expected of
    // the events.
    for (int n : {3, 8, 9})
        ASSERT_TRUE(admin->exec("INSERT INTO vossa_blacklist VALUES ($1, $2)",
                                {PgParam::Text(PersonIdNumber(n)), PgParam::Text("reason " + std::to_string(n))})
                        .ok());
    // The fingerprint finds the reads before the upgrade (in public) and after (in vossa).
    ASSERT_TRUE(admin->execScript("RESET ROLE; SET search_path = vossa, public").ok());
    // This is taken after the role is reset and the path set, so the unqualified table name in the
    // query finds the old table now and the upgraded one later. The digest covers ids, stamps,
    // photos and texts, so a single altered field would change it.
    const std::string reads = admin->exec(kReadsFingerprint).text(0, 0);

    // init on an old store refuses and names the command to use instead. The upgrade that follows
    // still reports "from version 1", which shows that the refused init did not touch the version.
    const AdminRun refused = Run({"init"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(Has(refused.err, "storeadmin upgrade")) << refused.err;

    const AdminRun upgrade = Run({"upgrade"});
    ASSERT_EQ(upgrade.status, 0) << upgrade.err;
    EXPECT_TRUE(Has(upgrade.out, "from version 1 to version " + std::to_string(kStoreSchemaVersion))) << upgrade.out;
    EXPECT_TRUE(Has(upgrade.out, "6 reads from 2 station names")) << upgrade.out;
    // The old shared login still owns the tables: said, with what to do.
    EXPECT_TRUE(Has(upgrade.err, "REASSIGN OWNED BY \"sitedesk\"")) << upgrade.err;

    EXPECT_EQ(admin->exec(kReadsFingerprint).text(0, 0), reads);
    // Every read sits in its month's partition, and the server counts it.
    EXPECT_EQ(ServerNumber(*admin, "SELECT count(*) FROM vossa.vossa_reads_202603"), 6);
    // The daily counts must be filled for reads that were there before the counts existed. Their
    // sum equals the number of rows, so no read was missed or counted twice overall.
    EXPECT_EQ(ServerNumber(*admin, "SELECT sum(reads) FROM vossa.vossa_read_days"), 6);
    const PgResult events =
        admin->exec("SELECT string_agg(action || ' ' || id_number || ' ' || value, ',' ORDER BY seq)"
                    " FROM vossa.vossa_blacklist_events");
    EXPECT_EQ(events.text(0, 0), "add " + PersonIdNumber(3) + " reason 3,add " + PersonIdNumber(8) + " reason 8,add " +
                                     PersonIdNumber(9) + " reason 9");
    EXPECT_EQ(ServerNumber(*admin, "SELECT count(*) FROM vossa.vossa_blacklist"), 3);

    // The desk of the old station name takes its reads over at its first greeting.
    PgConnection desk(AddLogin({"add-desk", "south1"}));
    ASSERT_TRUE(desk.connected()) << desk.connectError();
    StoreFailure failure;
    // The label is exactly the old station name. That match is what links the four old reads to
    // this desk, whose identity the old store could not know.
    const StoreDesk south{"00000000-0000-4000-8000-0000000000a1", "南门 1"};
    ASSERT_TRUE(GreetStore(desk, south, 0, failure)) << failure.reason;
    const AdminRun list = Run({"list-desks"});
    ASSERT_EQ(list.status, 0) << list.err;
    EXPECT_TRUE(Has(list.out, south.id + "  南门 1  south1")) << list.out;
    // The desk's line ends in its number of reads, 4. The next check finds the other two still
    // listed under their station name, since no desk with that label has greeted the store.
    EXPECT_TRUE(list.out.find("  4\n") != std::string::npos) << list.out;
    EXPECT_TRUE(Has(list.out, "2 reads stored under the station name \"Gate 2\"")) << list.out;
    // The first two characters of the value are the count and the colon, so this compares the
    // number of reads and leaves the digest aside: none was lost or doubled when the desk took its
    // own over.
    EXPECT_EQ(admin->exec(kReadsFingerprint).text(0, 0).substr(0, 2), "6:");
}

TEST_F(StoreAdmin, ConfirmRestoreRaisesTheEpochAboveAnyADeskSaw)
{
    ASSERT_EQ(Run({"init"}).status, 0);
    StoreFailure failure;
    const StoreDesk desk = TestDesk(*admin, "Gate 1");
    // The epoch is read through a greeting, as a desk would learn it, and not from the table. The
    // test thus compares the values that desks really get to see.
    const auto before = GreetStore(*admin, desk, 0, failure);
    ASSERT_TRUE(before);

    const AdminRun confirmed = Run({"confirm-restore"});
    ASSERT_EQ(confirmed.status, 0) << confirmed.err;
    const auto after = GreetStore(*admin, desk, 0, failure);
    ASSERT_TRUE(after);
    EXPECT_GT(after->epoch, before->epoch);
    EXPECT_TRUE(Has(confirmed.out, "raised from " + std::to_string(before->epoch) + " to " +
                                       std::to_string(after->epoch)))
        << confirmed.out;

    // A backup taken before that confirmation is restored: its epoch is the old one, and
    // the desks have seen the higher one.
    ASSERT_TRUE(admin->exec("UPDATE vossa.vossa_store SET epoch = $1", {PgParam::Text(std::to_string(before->epoch))}).ok());
    ASSERT_EQ(Run({"confirm-restore"}).status, 0);
    const auto again = GreetStore(*admin, desk, 0, failure);
    ASSERT_TRUE(again);
    // Simply adding one to the stored number would fail here. If the epochs were 1 and then 2, the
    // row now holds 1 again and adding one gives 2, which the desks have already seen. The new
    // epoch must be above 2.
    EXPECT_GT(again->epoch, after->epoch);
}

// Given a primary and its standby, the printed lines name both: the desk's login lands on
// the primary and the viewer's on the standby, whichever the list names first.
TEST_F(StoreAdmin, LinesForAPrimaryAndItsStandbyNameBoth)
{
    ASSERT_EQ(Run({"init"}).status, 0);
    PgTestServer standby(StandbyOf{server});
    ASSERT_EQ(standby.error(), "");
    // The standby is named first on purpose. A login that simply took the first host would land on
    // it, so the desk's arrival on the primary shows that the choice goes by the server's role and
    // not by the order.
    const std::vector<std::string> reach = {"--server-host", standby.host(), "--server-host", server.host()};
    std::vector<std::string> desk = {"add-desk", "gate5"}, viewer = {"add-login", "clerk5", "--viewer"};
    desk.insert(desk.end(), reach.begin(), reach.end());
    viewer.insert(viewer.end(), reach.begin(), reach.end());
    const std::string deskLine = AddLogin(desk);
    // The hosts must appear in the order given, joined by a comma. The space at the end makes sure
    // the list stops there, so a third host or a longer name would not match.
    EXPECT_TRUE(Has(deskLine, "host=" + standby.host() + "," + server.host() + " ")) << deskLine;
    PgConnection deskConnection(deskLine);
    ASSERT_TRUE(deskConnection.connected()) << deskConnection.connectError();
    EXPECT_EQ(deskConnection.target().host, server.host());
    StoreFailure failure;
    EXPECT_TRUE(GreetStore(deskConnection, {"00000000-0000-4000-8000-000000000005", "Gate 5"}, 0, failure))
        << failure.reason;

    // The viewer's login reaches the standby once it has replayed the login's making.
    const std::string viewerLine = AddLogin(viewer);
    // Each attempt opens a new connection, because the login may not exist on the standby yet.
    // Preferring a standby does not by itself prove that one was reached, so the condition also
    // checks the server's role and its host. It gives up after 10 seconds.
    ASSERT_TRUE(WaitFor([&] {
        PgConnection onStandby(viewerLine, {.target = PgTarget::PreferStandby});
        return onStandby.connected() && onStandby.onStandby() && onStandby.target().host == standby.host();
    }, 10000));
}

TEST_F(StoreAdmin, BadInputGetsAClearMessageAndAStatusScriptsCanTest)
{
    // Without a store the command ends with status 1. Through this test 1 stands for a request
    // that was understood but refused, 2 for a connection that failed and 3 for bad arguments, so
    // a script can tell them apart.
    const AdminRun uninitialised = Run({"list-desks"});
    EXPECT_EQ(uninitialised.status, 1);
    EXPECT_TRUE(Has(uninitialised.err, "run storeadmin init")) << uninitialised.err;
    ASSERT_EQ(Run({"init"}).status, 0);
    // The number of roles is taken before the bad names are tried and compared after them, so a
    // name that was reported as bad but still became a login would be noticed.
    const long long roles = ServerNumber(*admin, "SELECT count(*) FROM pg_roles");

    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    // Each case gives the arguments and a part of the message they must lead to. The name of 64
    // letters is one over the 63 bytes PostgreSQL keeps of a name; the server would shorten a
    // longer one, and two different names could then become the same login.
    const Case usage[] = {
        {{"add-desk", "gate;DROP TABLE vossa.vossa_reads"}, "cannot be a login's name"},
        {{"add-desk", "2gate"}, "starts with a letter"},
        {{"add-desk", "\"gate\""}, "cannot be a login's name"},
        {{"add-desk", "pg_gate"}, "server's and the store's own"},
        {{"add-desk", "vossa_desk"}, "server's and the store's own"},
        {{"add-desk", std::string(64, 'g')}, "at most 63"},
        {{"add-desk", "南门"}, "starts with a letter"},
        {{"add-desk"}, "needs a NAME"},
        {{"add-login", "chief"}, "--manager or --viewer"},
        {{"add-login", "chief", "--manager", "--viewer"}, "not both"},
        {{"add-desk", "gate", "--manager"}, "belong to add-login"},
        {{"list-desks", "--server-host", "db"}, "belong to add-desk"},
        {{"add-desk", "gate", "--server-host", "db1", "--server-host", "db2", "--server-port", "1", "--server-port", "2",
          "--server-port", "3"},
         "one --server-port for every server"},
        {{"retention"}, "needs DAYS or off"},
        {{"retention", "0"}, "from 1 to 36500, or off"},
        {{"retention", "30", "days"}, "unexpected argument"},
        {{"sighting-minutes"}, "needs MINUTES"},
        {{"sighting-minutes", "0"}, "from 1 to 1440"},
        {{"sighting-minutes", "1441"}, "from 1 to 1440"},
        {{"access-log", "--since", "yesterday"}, "YYYY-MM-DD"},
        {{"maintain", "--since", "2026-01-01"}, "belongs to access-log"},
        {{"report", "--from", "2026-03-01", "--csv", "r.csv"}, "needs --from and --to"},
        {{"report", "--from", "2026-03-01", "--to", "2026-02-30", "--csv", "r.csv"}, "YYYY-MM-DD"},
        {{"report", "--from", "2026-03-02", "--to", "2026-03-01", "--csv", "r.csv"}, "--to is before --from"},
        {{"report", "--from", "2026-03-01", "--to", "2026-03-31"}, "needs --xlsx FILE or --csv FILE"},
        {{"list-desks", "--xlsx", "r.xlsx"}, "belong to report"},
        {{"drop-everything"}, "unknown verb"},
        {{"init", "--force"}, "unknown option --force"},
        {{}, "no verb given"},
    };
    for (const Case& bad : usage) {
        const AdminRun run = Run(bad.args);
        EXPECT_EQ(run.status, 3) << bad.says;
        EXPECT_TRUE(Has(run.err, bad.says)) << run.err;
        // Besides the particular reason, every usage error has to point to the help.
        EXPECT_TRUE(Has(run.err, "storeadmin --help")) << run.err;
    }
    EXPECT_EQ(ServerNumber(*admin, "SELECT count(*) FROM pg_roles"), roles);

    // Roles storeadmin did not make are left alone.
    const AdminRun superuser = Run({"remove-login", "vossa"});
    // The name is well formed and the role exists, so this is status 1 and not 3. The role is the
    // superuser that the tests themselves connect as, and the count below checks that it is still
    // there.
    EXPECT_EQ(superuser.status, 1);
    EXPECT_TRUE(Has(superuser.err, "not a login made by storeadmin")) << superuser.err;
    const AdminRun existing = Run({"new-password", "vossa"});
    EXPECT_EQ(existing.status, 1);
    EXPECT_EQ(ServerNumber(*admin, "SELECT count(*) FROM pg_roles WHERE rolname = 'vossa'"), 1);

    // No server there.
    const AdminRun unreachable = Run({"-h", "/nonexistent/socket", "-w", "list-desks"}, {}, false);
    EXPECT_EQ(unreachable.status, 2);
    EXPECT_TRUE(Has(unreachable.err, "storeadmin: error: connection to server on socket")) << unreachable.err;

    // A wrong password: the server's words, and no password printed.
    RequirePasswords();
    const std::string gate4Password = PasswordIn(AddLogin({"add-desk", "gate4"}));
    // An empty password here would make the later runs fail at the login, with status 2, and hide
    // what they are meant to show.
    ASSERT_FALSE(gate4Password.empty());
    const AdminRun wrong = Run({"-U", "gate4", "-w", "list-desks"}, {{"PGPASSWORD", "not-the-secret"}});
    EXPECT_EQ(wrong.status, 2);
    EXPECT_TRUE(Has(wrong.err, "password authentication failed for user \"gate4\"")) << wrong.err;
    EXPECT_FALSE(Has(wrong.err + wrong.out, "not-the-secret"));

    // A desk's login is refused the administrator's work, in the server's words.
    for (const char* verb : {"init", "list-desks", "confirm-restore"}) {
        // With the right password the connection itself succeeds, so the outcome is status 1 with
        // the server's "permission denied", unlike the wrong password above, which ended with 2.
        const AdminRun desk = Run({"-U", "gate4", "-w", verb}, {{"PGPASSWORD", QString::fromStdString(gate4Password)}});
        EXPECT_EQ(desk.status, 1) << verb;
        EXPECT_TRUE(Has(desk.err, "permission denied")) << verb << ": " << desk.err;
    }

    // A newer schema than this program's is not touched.
    ASSERT_TRUE(admin->exec("UPDATE vossa.vossa_schema SET version = 99").ok());
    for (const char* verb : {"init", "upgrade", "add-desk", "list-desks", "confirm-restore"}) {
        // add-desk gets a name because without one it would stop at the usage error with status 3,
        // and the version would not be what was tested.
        const AdminRun newer = verb == std::string("add-desk") ? Run({verb, "gate5"}) : Run({verb});
        EXPECT_EQ(newer.status, 1) << verb;
        EXPECT_TRUE(Has(newer.err, "version 99")) << verb << ": " << newer.err;
    }
}

TEST_F(StoreAdmin, MaintainRemovesExactlyTheExpiredReadsAndPhotosAndKeepsTheCounts)
{
    ASSERT_EQ(Run({"init"}).status, 0);
    // The partitions of the last eight months, as maintain made them while they were to
    // come; then a read a day for 200 days, each with a photo, and two a desk's broken
    // clock dated into 1970 (kept by the default partition).
    ASSERT_TRUE(admin->execScript("SELECT vossa.vossa_reads_add_month((current_date - n * interval '1 month')::date)"
                                  " FROM generate_series(1, 8) n").ok());
    // The series gives one read for each d from 0 to 199, dated d days back, spread over three
    // station names and two sexes so that the grouped counts have several groups to get right.
    // With the two reads of 1970 the table holds 202.
    ASSERT_TRUE(admin->execScript(
        "INSERT INTO vossa.vossa_reads (station, stamp, read_at, base_message, photo, name, sex, id_number)"
        " SELECT 'Gate ' || (d % 3), int8send(d), current_date - d + time '10:00', '\\x00', '\\x424d' || int8send(d),"
        " 'n' || d, CASE WHEN d % 2 = 0 THEN '男' ELSE '女' END, 'x' || d FROM generate_series(0, 199) d;"
        " INSERT INTO vossa.vossa_reads (station, stamp, read_at, base_message, photo, name, sex, id_number)"
        " VALUES ('Gate 1', '\\x01', '1970-01-01 08:00', '\\x00', '\\x424d', 'a', '男', 'y1'),"
        " ('Gate 2', '\\x02', '1970-01-02 08:00', '\\x00', NULL, 'b', '女', 'y2')").ok());
    // Counts the month partitions that lie wholly before the limit. The prefix "vossa_reads_" has
    // 12 characters, so the month starts at character 13, and adding a month gives its end. That
    // end must be no later than 45 days ago. The pattern leaves out partitions not named by six
    // digits, such as the default one.
    const long long oldMonths = ServerNumber(*admin,
        "SELECT count(*) FROM pg_inherits i JOIN pg_class c ON c.oid = i.inhrelid"
        " WHERE i.inhparent = 'vossa_reads'::regclass"
        " AND to_date(substr(c.relname, 13), 'YYYYMM') + interval '1 month' <= current_date - 45"
        " AND c.relname ~ '^vossa_reads_[0-9]{6}$'");
    // Makes sure there are several whole months to drop, so the later check on dropped months
    // cannot pass with nothing to do.
    ASSERT_GT(oldMonths, 2);

    // Without a retention nothing goes.
    const AdminRun keep = Run({"maintain"});
    ASSERT_EQ(keep.status, 0) << keep.err;
    EXPECT_TRUE(Has(keep.out, "keeps reads for ever")) << keep.out;
    EXPECT_EQ(ServerNumber(*admin, "SELECT count(*) FROM vossa.vossa_reads"), 202);

    // The limit of 45 days keeps d from 0 to 45, which is 46 reads. The other 154 of the series
    // and the two of 1970 go, 156 in all. Setting the limit removes nothing by itself as far as
    // this test is concerned; the counts are checked after maintain has run.
    ASSERT_EQ(Run({"retention", "45"}).status, 0);
    const AdminRun expire = Run({"maintain"});
    ASSERT_EQ(expire.status, 0) << expire.err;
    // Days 0 to 45 back stay: the reads from before the day 45 days ago go, photos with them.
    EXPECT_TRUE(Has(expire.out, "156 reads from before")) << expire.out;
    // Months that end before the limit go as whole partitions. The month in which the limit falls
    // still holds reads to keep, and the 1970 reads are in the default partition, so the exact
    // total shows that those expired rows were removed as well.
    EXPECT_TRUE(Has(expire.out, std::to_string(oldMonths) + " months dropped whole")) << expire.out;
    EXPECT_EQ(ServerNumber(*admin, "SELECT count(*) FROM vossa.vossa_reads"), 46);
    EXPECT_EQ(ServerNumber(*admin, "SELECT count(*) FROM vossa.vossa_reads WHERE read_at < current_date - 45"), 0);
    // count(photo) leaves out nulls, so 46 means that every read kept still has its photo.
    EXPECT_EQ(ServerNumber(*admin, "SELECT count(photo) FROM vossa.vossa_reads"), 46);
    EXPECT_EQ(ServerNumber(*admin, "SELECT min(current_date - read_at::date) FROM vossa.vossa_reads"), 0);
    EXPECT_EQ(ServerNumber(*admin, "SELECT max(current_date - read_at::date) FROM vossa.vossa_reads"), 45);
    // The server's counts per day are those of the reads left.
    EXPECT_EQ(ServerNumber(*admin, "SELECT count(*) FROM ((SELECT day, station, sex, reads FROM vossa.vossa_read_days)"
                                   " EXCEPT (SELECT read_at::date, station, sex, count(*) FROM vossa.vossa_reads GROUP BY 1, 2, 3)) x"),
              0);
    // The comparison above finds only daily counts that are wrong or left over; a day missing from
    // the table would not show in it. The sum closes that gap, since with a day missing it would
    // fall below 46.
    EXPECT_EQ(ServerNumber(*admin, "SELECT sum(reads) FROM vossa.vossa_read_days"), 46);
    // So are each desk's, which list-desks shows without counting the reads.
    EXPECT_EQ(ServerNumber(*admin, "SELECT count(*) FROM vossa.vossa_desks d WHERE d.reads <>"
                                   " (SELECT count(*) FROM vossa.vossa_reads r WHERE r.desk_id = d.desk_id)"),
              0);
    // And so are those per hour and per card kind of the figures.
    EXPECT_EQ(ServerNumber(*admin, "SELECT count(*) FROM ((SELECT day, station, hour, reads FROM vossa.vossa_read_hours)"
                                   " EXCEPT (SELECT read_at::date, station, extract(hour FROM read_at), count(*)"
                                   " FROM vossa.vossa_reads GROUP BY 1, 2, 3)) x"),
              0);
    EXPECT_EQ(ServerNumber(*admin, "SELECT sum(reads) FROM vossa.vossa_read_hours"), 46);
    // The two sums check that the other tables of figures went down with the reads too, and that
    // nothing of the removed reads is still counted in them.
    EXPECT_EQ(ServerNumber(*admin, "SELECT sum(reads) FROM vossa.vossa_read_kinds"), 46);
    // This month and the next three have their partitions.
    EXPECT_EQ(ServerNumber(*admin, "SELECT count(*) FROM generate_series(0, 3) n WHERE to_regclass('vossa_reads_' ||"
                                   " to_char(current_date + n * interval '1 month', 'YYYYMM')) IS NOT NULL"),
              4);

    // Off again: nothing more goes.
    ASSERT_EQ(Run({"retention", "off"}).status, 0);
    ASSERT_EQ(Run({"maintain"}).status, 0);
    EXPECT_EQ(ServerNumber(*admin, "SELECT count(*) FROM vossa.vossa_reads"), 46);
}

// The minutes two desks' reads of one number may lie apart and still be a sighting, and
// the reads an export takes without a reason, are the site's to set; a count out of range
// is refused and changes nothing.
TEST_F(StoreAdmin, TheStoresCountsAreTheSitesToSet)
{
    ASSERT_EQ(Run({"init"}).status, 0);
    // One row for each setting: its verb, the column it changes, the value in a new store, a value
    // to set, words expected in the answer, and values to refuse. The two have different lower
    // ends: 0 is refused for the minutes but is a valid count of rows.
    const struct {
        const char* verb;
        const char* column;
        long long fresh;
        const char* value;
        const char* said;
        std::vector<const char*> refused;
    } counts[] = {
        {"sighting-minutes", "sighting_minutes", 10, "30", "within 30 minutes", {"0", "1441", "-5", "ten"}},
        {"export-reason-rows", "export_reason_rows", 100, "0", "more than 0 reads asks for a reason",
         {"100000", "-1", "1e3", ""}},
    };
    for (const auto& count : counts) {
        SCOPED_TRACE(count.verb);
        const std::string read = std::string("SELECT ") + count.column + " FROM vossa.vossa_store";
        EXPECT_EQ(ServerNumber(*admin, read.c_str()), count.fresh);
        for (const char* value : count.refused) {
            const AdminRun refused = Run({count.verb, value});
            EXPECT_EQ(refused.status, 3) << value << ": " << refused.err;
            EXPECT_TRUE(Has(refused.err, "storeadmin: error: ")) << refused.err;
        }
        // The column is read again after all the refusals. A value that was stored first and
        // rejected afterwards would show here as a change from the fresh one.
        EXPECT_EQ(ServerNumber(*admin, read.c_str()), count.fresh);
        const AdminRun set = Run({count.verb, count.value});
        ASSERT_EQ(set.status, 0) << set.err;
        EXPECT_TRUE(Has(set.out, count.said)) << set.out;
        // The answer printed above could be right while the store was not changed, so the column
        // itself is compared with the value given.
        EXPECT_EQ(ServerNumber(*admin, read.c_str()), std::stoll(count.value));
    }
}

TEST_F(StoreAdmin, TheAccessLogTakesTheProgramsLinesAndNoLoginButTheOwnerMayTouchIt)
{
    ASSERT_EQ(Run({"init"}).status, 0);
    // The program is the server's word for the login's role, whatever the session calls
    // itself; the desk's label has a column of its own.
    PgConnection viewer(AddLogin({"add-login", "clerk", "--viewer"}), {.applicationName = "storeadmin: forged"});
    // The desk's login is made besides the viewer's so that the refusals below are tried by both
    // kinds. It makes no entry in the log itself.
    PgConnection desk(AddLogin({"add-desk", "gate1"}));
    ASSERT_TRUE(viewer.connected()) << viewer.connectError();
    ASSERT_TRUE(desk.connected()) << desk.connectError();

    // The query runs on a store without reads, so the logged number of rows is 0. The first
    // argument comes back in the log's desk column and the second in its criteria column, as the
    // next check shows.
    ExpectAllowed(viewer, "SELECT * FROM vossa.vossa_query_reads('南门 1', '2026-03-01 00:00:00 .. 2026-03-31 23:59:59',"
                          " '2026-03-01', '2026-04-01', NULL, NULL, NULL, NULL, NULL, false, 40)");
    const PgResult line =
        admin->exec("SELECT login, program, desk, action, criteria, rows, role, at <= now() FROM vossa.vossa_access_log");
    // One call must leave exactly one line. The line is written by the query function and not by
    // the caller, who has no right to the table.
    ASSERT_EQ(line.rows(), 1);
    // The eight columns are joined into one text so that a failure shows the whole line. The
    // program is "norlen" although the session called itself "storeadmin: forged", so the name a
    // client gives itself does not reach the log.
    EXPECT_EQ(line.text(0, 0) + "|" + line.text(0, 1) + "|" + line.text(0, 2) + "|" + line.text(0, 3) + "|" +
                  line.text(0, 4) + "|" + line.text(0, 5) + "|" + line.text(0, 6) + "|" + line.text(0, 7),
              "clerk|norlen|南门 1|query|2026-03-01 00:00:00 .. 2026-03-31 23:59:59|0|viewer|t");

    for (PgConnection* login : {&viewer, &desk}) {
        for (const char* sql : {"SELECT * FROM vossa.vossa_access_log", "UPDATE vossa.vossa_access_log SET rows = 0",
                                "DELETE FROM vossa.vossa_access_log", "TRUNCATE vossa.vossa_access_log",
                                "INSERT INTO vossa.vossa_access_log (login, program, desk, action, criteria, rows)"
                                " VALUES ('x', 'x', 'x', 'query', 'x', 0)"})
            ExpectRefused(*login, sql);
    }
    // The function that writes lines is closed to logins when called directly. Otherwise a login
    // could fill the log with lines about queries that were never made.
    ExpectRefused(desk, "SELECT vossa.vossa_write_access('query', 'x', 'x', 0)");
    ExpectRefused(viewer, "SELECT vossa.vossa_write_access('query', 'x', 'x', 0)");
    // Nor may they drop a month of reads or change the retention.
    ExpectRefused(viewer, "SELECT * FROM vossa.vossa_expire_reads()");
    ExpectRefused(desk, "SELECT vossa.vossa_reads_add_month(current_date)");
    ExpectRefused(viewer, "UPDATE vossa.vossa_store SET retention_days = 1");
    ExpectRefused(desk, "UPDATE vossa.vossa_read_days SET reads = 0");

    const AdminRun shown = Run({"access-log"});
    ASSERT_EQ(shown.status, 0) << shown.err;
    EXPECT_TRUE(Has(shown.out, "clerk")) << shown.out;
    EXPECT_TRUE(Has(shown.out, "norlen")) << shown.out;
    EXPECT_TRUE(Has(shown.out, "南门 1")) << shown.out;
    EXPECT_TRUE(Has(shown.out, "2026-03-01 00:00:00 .. 2026-03-31 23:59:59")) << shown.out;
    // There is still one line, so none of the refused statements added to the log. The date far in
    // the future then leaves none, and the answer must say "0 lines" in the plural.
    EXPECT_TRUE(Has(shown.out, "(1 line)")) << shown.out;
    const AdminRun later = Run({"access-log", "--since", "2999-01-01"});
    EXPECT_TRUE(Has(later.out, "(0 lines)")) << later.out;
}

namespace {

// Every sheet of a workbook as the CSV writes them, read by openpyxl.
std::string WorkbookAsCsv(const std::string& path)
{
    // The script puts out each sheet's title and its rows joined by commas, with an empty line
    // between sheets. Whole numbers are printed without a decimal part, so 3.0 becomes 3. It
    // writes bytes straight to the output, which keeps the CRLF ends and the UTF-8 text as they
    // are. Nothing is quoted, so a value with a comma in it would look like two.
    QProcess python;
    python.start(TEST_PYTHON, {"-c", R"(
import sys, openpyxl
out = []
for ws in openpyxl.load_workbook(sys.argv[1]).worksheets:
    if out:
        out.append('')
    out.append(ws.title)
    for row in ws.iter_rows(values_only=True):
        out.append(','.join(str(int(v)) if isinstance(v, (int, float)) else str(v) for v in row))
sys.stdout.buffer.write(('\r\n'.join(out) + '\r\n').encode())
)", QString::fromStdString(path)});
    EXPECT_TRUE(python.waitForFinished(60000));
    // The error text of Python is shown on failure. The function still returns what was printed,
    // and the caller's comparison of the sheets then fails too.
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    return python.readAllStandardOutput().toStdString();
}

} // namespace

// person prints exactly what the store holds on one number; erase-person takes its reads
// and nothing else; bad input is refused with a clear message and changes nothing.
TEST_F(StoreAdmin, PersonShowsAndEraseTakesOneNumbersDataOnly)
{
    ASSERT_EQ(Run({"init"}).status, 0);
    const StoreDesk gate = TestDesk(*admin, "Gate 1");
    // Person 1 is read on day 11 and then on day 3, with person 2 on day 2 beside them. The
    // workbook is expected to start its reads with 2026-03-03, so they must be ordered by time of
    // reading and not by the order in which they were stored.
    for (const auto& [n, day] : {std::pair{1, 11}, {2, 2}, {1, 3}})
        ASSERT_EQ(StoreRead(*admin, gate, PersonRead(n, At(day))), StoreReadResult::Stored);
    ASSERT_EQ(AddServerBlacklistEntry(*admin, {PersonIdNumber(1), "2026-03-01 08:00:00 ; seen"}, ""),
              ServerAddResult::Added);
    // This read is built for the hit alone and never stored as a read, so the report must show two
    // reads and one hit. If hits were counted as reads there would be three.
    const StoredRead listed = PersonRead(1, At(12));
    ASSERT_GT(RaiseStoreHit(*admin, gate, {listed.stamp, listed.baseMessage, listed.photo, "seen"}).id, 0);
    const std::string number = PersonIdNumber(1);

    const AdminRun person = Run({"person", number});
    ASSERT_EQ(person.status, 0) << person.err;
    // The numbers in brackets are the totals for this person: two reads, one blacklist event and
    // one hit.
    EXPECT_TRUE(Has(person.out, "Reads (2):")) << person.out;
    EXPECT_TRUE(Has(person.out, "Blacklist events (1):")) << person.out;
    EXPECT_TRUE(Has(person.out, "Hits and sightings told to security (1):")) << person.out;
    EXPECT_FALSE(Has(person.out, PersonIdNumber(2))) << person.out;
    // The workbook to hand to the person holds the same, sheet by sheet, in Chinese.
    const TempDir dir;
    const std::string book = dir.file("person.xlsx");
    ASSERT_EQ(Run({"person", number, "--xlsx", book}).status, 0);
    const std::string sheets = WorkbookAsCsv(book);
    // Most of the parts begin or end with CRLF, which ties them to the start or end of a row.
    // "读卡记录,2" must thus be a row of its own and not the tail of another. The order among the
    // parts is not checked here.
    for (const char* line : {"说明\r\n项目,内容\r\n身份证号码,", "\r\n生成人,vossa\r\n", "\r\n读卡记录,2\r\n",
                             "\r\n黑名单记录,1\r\n", "\r\n读卡记录\r\n验卡时间,读卡终端,站点,照片\r\n2026-03-03",
                             ",Gate 1,Gate 1,有\r\n", "\r\n黑名单记录\r\n时间,操作,内容,操作人,角色\r\n",
                             ",加入黑名单,2026-03-01 08:00:00 ; seen,vossa,管理员\r\n", "\r\n告警记录\r\n",
                             ",黑名单命中,Gate 1,未处理,", "\r\n查阅记录\r\n时间,登录名,程序,操作,条件,结果行数\r\n"})
        EXPECT_TRUE(Has(sheets, line)) << line << "\n" << sheets;
    EXPECT_TRUE(Has(sheets, "身份证号码," + number + "\r\n")) << sheets;
    EXPECT_FALSE(Has(sheets, PersonIdNumber(2))) << sheets;
    // The arguments are right but the folder is missing, so the status is 1, a refusal, and not
    // the 3 of a usage error.
    const AdminRun unwritten = Run({"person", number, "--xlsx", dir.file("no-such-folder/p.xlsx")});
    EXPECT_EQ(unwritten.status, 1) << unwritten.err;
    EXPECT_TRUE(Has(unwritten.err, "cannot write")) << unwritten.err;

    // These are refused as usage errors before any data is touched: a number that is too short, an
    // erasure with no reason or a blank one, and options that do not belong to the verb or to the
    // kind of login. The count of three reads below confirms that nothing was erased.
    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{"person", "12345"}, {"erase-person", number}, {"erase-person", number, "--reason", " "},
          {"person", number, "--reason", "x"}, {"person", number, "--csv", "p.csv"},
          {"add-login", "x", "--manager", "--full-view"}}) {
        const AdminRun refused = Run(bad);
        EXPECT_EQ(refused.status, 3) << bad[0] << ": " << refused.err;
        EXPECT_TRUE(Has(refused.err, "storeadmin: error: ")) << refused.err;
    }
    EXPECT_EQ(Run({"grant-full-view", "nobody_here"}).status, 1);
    EXPECT_EQ(ServerNumber(*admin, "SELECT count(*) FROM vossa.vossa_reads"), 3);

    const AdminRun erase = Run({"erase-person", number, "--reason", "the holder asked"});
    ASSERT_EQ(erase.status, 0) << erase.err;
    EXPECT_TRUE(Has(erase.out, "erased 2 reads")) << erase.out;
    // The one read left is person 2's. The blacklist event stays because the erasure did not ask
    // for the blacklist, and the daily counts go down with the reads, from 3 to 1.
    EXPECT_EQ(ServerNumber(*admin, "SELECT count(*) FROM vossa.vossa_reads"), 1);
    EXPECT_EQ(ServerNumber(*admin, "SELECT count(*) FROM vossa.vossa_blacklist_events"), 1);
    EXPECT_EQ(ServerNumber(*admin, "SELECT sum(reads) FROM vossa.vossa_read_days"), 1);
    // With the blacklist: the entry goes, and its event stays in the history without it.
    const AdminRun withList = Run({"erase-person", number, "--reason", "asked again", "--with-blacklist"});
    ASSERT_EQ(withList.status, 0) << withList.err;
    // The second erasure recognises that the number was erased before, although the access log,
    // checked at the end, does not hold the number in plain text.
    EXPECT_TRUE(Has(withList.out, "an earlier erasure named the same number")) << withList.out;
    // The event keeps its row, but its action becomes 'erased', its value is emptied and its
    // number is replaced by something else. The history thus still shows that there was an event
    // without telling whose it was.
    EXPECT_EQ(ServerNumber(*admin, ("SELECT count(*) FROM vossa.vossa_blacklist_events WHERE action = 'erased'"
                                    " AND value = '' AND id_number <> '" + number + "'").c_str()),
              1);
    EXPECT_EQ(ServerNumber(*admin, "SELECT count(*) FROM vossa.vossa_blacklist"), 0);
    const AdminRun again = Run({"person", number});
    // After both erasures nothing is found under the number in any of the three parts, the hits
    // included. All that is left is the notice that an erasure named it.
    EXPECT_TRUE(Has(again.out, "Reads (0):")) << again.out;
    EXPECT_TRUE(Has(again.out, "Blacklist events (0):")) << again.out;
    EXPECT_TRUE(Has(again.out, "Hits and sightings told to security (0):")) << again.out;
    EXPECT_TRUE(Has(again.out, "An erasure named this number")) << again.out;
    const AdminRun log = Run({"access-log"});
    // The erasure's line gives its reason, and no line names the number.
    EXPECT_TRUE(Has(log.out, "原因=the holder asked")) << log.out;
    // The two erasures and the person runs were all given the number as an argument, so this would
    // fail if one of them wrote its arguments into the log.
    EXPECT_FALSE(Has(log.out, number)) << log.out;
}

namespace {

// A report's sheets as read back: sheet, then item, then its counts (as texts).
using ReportCounts = std::map<std::string, std::map<std::string, std::vector<std::string>>>;

// The CSV's blocks: a sheet's name, its headings, its rows, an empty line between sheets.
ReportCounts ParsedReport(const std::string& text, std::vector<std::string>* order = nullptr)
{
    // A small state machine over the lines. With no current sheet, a line is a sheet's name; the
    // line after it holds the headings and is skipped; the others are rows until an empty line
    // ends the sheet. A row "Gate B,3" under "站点" becomes the item "Gate B" with the counts {"3"}.
    ReportCounts sheets;
    std::string sheet;
    bool headings = false;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find("\r\n", at);
        const std::string line = text.substr(at, end - at);
        // Two characters are skipped for the CRLF. If the last line has no such end, the position
        // moves to the end of the text and the loop stops.
        at = end == std::string::npos ? text.size() : end + 2;
        if (line.empty()) {
            sheet.clear();
        } else if (sheet.empty()) {
            sheet = line;
            headings = true;
            // Naming the sheet creates it with no items. A sheet without rows is therefore part of
            // the result and can be told from one that is missing.
            sheets[sheet];
        } else if (headings) {
            headings = false;
        } else {
            std::vector<std::string> fields;
            // Splits at every comma, with no regard for quotes. At least one field is always
            // added, even for a line without a comma, so fields[0] below exists. For "a,1,2" the
            // fields are "a", "1" and "2".
            for (size_t from = 0;;) {
                const size_t comma = line.find(',', from);
                fields.push_back(line.substr(from, comma - from));
                if (comma == std::string::npos)
                    break;
                from = comma + 1;
            }
            // The maps sort their items, so the order of the rows in the file is lost in them. It
            // is kept here as "sheet:item" for callers that want to check it.
            if (order)
                order->push_back(sheet + ":" + fields[0]);
            // If an item came twice in a sheet, the later row would replace the earlier one here,
            // while the order list would hold both.
            sheets[sheet][fields[0]] = std::vector<std::string>(fields.begin() + 1, fields.end());
        }
    }
    return sheets;
}

} // namespace

// report writes the figures of a period as sheets, each the plain count over the reads
// of the period's days: every day and hour (zeros too), stations and nationalities most
// first, card kinds by name, hits and doubted times per day; the workbook holds what the
// CSV does. A file that cannot be written is a refusal, and nothing is left half-written.
TEST_F(StoreAdmin, ReportWritesTheFiguresOfAPeriodAsSheetsOfPlainCounts)
{
    ASSERT_EQ(Run({"init"}).status, 0);
    // The times sit on the edges of the periods: one second before 1 March, its first second, its
    // last second, and the first second of 2 March. The first period must count five reads, and 1
    // March alone four. The foreigners' rows and the one with a time a day ahead of the server
    // give the other sheets something to count.
    ASSERT_TRUE(admin->execScript(
        "INSERT INTO vossa.vossa_reads (station, stamp, read_at, base_message, name, sex, id_number, card_kind,"
        " nationality, read_at_utc) VALUES"
        " ('Gate A', '\\x01', '2026-02-28 23:59:59', '\\x00', 'a', '男', 'n1', '', '', NULL),"
        " ('Gate A', '\\x02', '2026-03-01 00:00:00', '\\x00', 'b', '女', 'n2', '', '', NULL),"
        " ('Gate B', '\\x03', '2026-03-01 08:15:00', '\\x00', 'c', '女', 'GBR110080010115', 'I', 'GBR', NULL),"
        " ('Gate B', '\\x04', '2026-03-01 08:20:00', '\\x00', 'd', '男', 'n4', 'I', 'USA', now() + interval '1 day'),"
        " ('Gate B', '\\x05', '2026-03-01 23:59:59', '\\x00', 'e', '男', 'n5', 'J', '', NULL),"
        " ('Gate B', '\\x06', '2026-03-02 00:00:00', '\\x00', 'f', '男', 'n6', '', '', NULL)")
                    .ok());
    // Gate B's desk raised a hit on the listed foreigner.
    TestDesk(*admin, "Gate B");
    // The hit is copied from the stored read and tied to the desk whose label equals the read's
    // station. If that desk had not been made just before, the join would find no row and no hit
    // would exist.
    ASSERT_TRUE(admin->execScript(
        "INSERT INTO vossa.vossa_hits (kind, desk_id, station, stamp, read_at, id_number, name, base_message)"
        " SELECT 'listed', d.desk_id, r.station, r.stamp, r.read_at, r.id_number, r.name, r.base_message"
        " FROM vossa.vossa_reads r JOIN vossa.vossa_desks d ON d.label = r.station WHERE r.id_number = 'GBR110080010115'")
                    .ok());
    const TempDir dir;
    // A period of two days, one of a single day, and one without any reads, which must still give
    // its days and hours with zeros.
    for (const auto& [from, to] : {std::pair{"2026-02-28", "2026-03-01"}, {"2026-03-01", "2026-03-01"},
                                   {"2026-05-01", "2026-05-03"}}) {
        SCOPED_TRACE(std::string(from) + " .. " + to);
        const std::string csv = dir.file("report.csv"), xlsx = dir.file("report.xlsx");
        const AdminRun run = Run({"report", "--from", from, "--to", to, "--csv", csv, "--xlsx", xlsx});
        ASSERT_EQ(run.status, 0) << run.err;
        const std::string text = ReadFileBytes(csv).value_or("");
        // Both files come from the same run, so comparing the workbook's text with the CSV checks
        // the content, the order of sheets and rows, and the line ends in one step.
        EXPECT_EQ(WorkbookAsCsv(xlsx), text);

        // The plain counts of the same reads.
        ReportCounts expected;
        // The figures are counted again straight from the reads, without the server's own tables
        // of counts. The end date is included by asking for times before the day after it. The
        // generated days and hours give the zeros, and the fourth column is filled for the sheet
        // with two counts.
        const PgResult counted = admin->exec(
            "WITH r AS (SELECT * FROM vossa.vossa_reads WHERE read_at >= $1::date AND read_at < $2::date + 1),"
            " d AS (SELECT g::date AS day FROM generate_series($1::date, $2::date, interval '1 day') g)"
            " SELECT '每日读卡', d.day::text, (SELECT count(*) FROM r WHERE r.read_at::date = d.day)::text, '' FROM d"
            " UNION ALL SELECT '黑名单与时钟', d.day::text, (SELECT count(*) FROM vossa.vossa_hits h"
            "   WHERE h.kind = 'listed' AND h.read_at::date = d.day)::text,"
            "   (SELECT count(*) FROM r WHERE r.read_at::date = d.day AND clock_flag)::text FROM d"
            " UNION ALL SELECT '时段', lpad(h::text, 2, '0') || ':00',"
            "   (SELECT count(*) FROM r WHERE extract(hour FROM read_at) = h)::text, '' FROM generate_series(0, 23) h"
            " UNION ALL SELECT '站点', station, count(*)::text, '' FROM r GROUP BY station"
            " UNION ALL SELECT '证件类型', CASE card_kind WHEN '' THEN '居民身份证' WHEN 'I' THEN '外国人永久居留身份证'"
            "   ELSE '港澳台居民居住证' END, count(*)::text, '' FROM r GROUP BY card_kind"
            " UNION ALL SELECT '国籍', nationality, count(*)::text, '' FROM r WHERE nationality <> ''"
            "   GROUP BY nationality",
            {PgParam::Text(from), PgParam::Text(to)});
        ASSERT_TRUE(counted.ok()) << counted.error();
        // All six sheets are expected even with no rows, as with the stations in May. ParsedReport
        // likewise keeps a sheet that has a title and headings only.
        for (const char* sheet : {"每日读卡", "时段", "站点", "证件类型", "国籍", "黑名单与时钟"})
            expected[sheet];
        for (int row = 0; row < counted.rows(); ++row) {
            // An item gets a second count only where the fourth column has text, which is the
            // sheet of hits and doubted times. A zero there is the text "0" and not empty, so it
            // is kept.
            std::vector<std::string> counts = {counted.text(row, 2)};
            if (!counted.text(row, 3).empty())
                counts.push_back(counted.text(row, 3));
            expected[counted.text(row, 0)][counted.text(row, 1)] = counts;
        }
        std::vector<std::string> order;
        // The whole maps are compared, so an extra sheet, a missing day or a surplus row fails
        // just as a wrong number does.
        EXPECT_EQ(ParsedReport(text, &order), expected);
        EXPECT_TRUE(Has(run.out, "reads")) << run.out;
        if (std::string(from) == "2026-02-28") {
            // Gate B's three reads before Gate A's two.
            EXPECT_LT(std::find(order.begin(), order.end(), "站点:Gate B"),
                      std::find(order.begin(), order.end(), "站点:Gate A"));
            // The summary must name the period, say that no station was chosen and give the total:
            // three reads of Gate B and two of Gate A make 5.
            EXPECT_TRUE(Has(run.out, "2026-02-28 .. 2026-03-01, every station: 5 reads")) << run.out;
        }
    }
    // One station's report.
    const AdminRun gateA =
        Run({"report", "--from", "2026-02-28", "--to", "2026-03-01", "--station", "Gate A", "--csv", dir.file("a.csv")});
    ASSERT_EQ(gateA.status, 0) << gateA.err;
    // Of the five reads in the period two belong to Gate A, and Gate B must not appear at all, not
    // even with a zero.
    EXPECT_EQ(ParsedReport(ReadFileBytes(dir.file("a.csv")).value_or(""))["站点"],
              (std::map<std::string, std::vector<std::string>>{{"Gate A", {"2"}}}));
    // Three runs in the loop and one for a single station give four log lines, so writing a CSV
    // and a workbook in one run is logged once.
    EXPECT_EQ(ServerNumber(*admin, "SELECT count(*) FROM vossa.vossa_access_log WHERE action = 'figures'"), 4);

    // A file that cannot be written: a refusal, and no file.
    const std::string nowhere = dir.file("no-such-folder/report.xlsx");
    const AdminRun refused = Run({"report", "--from", "2026-03-01", "--to", "2026-03-31", "--xlsx", nowhere});
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(Has(refused.err, "storeadmin: error: cannot write " + nowhere)) << refused.err;
    // The run must not leave a file behind, since a half-written workbook could be taken for a
    // finished report.
    EXPECT_FALSE(FileExists(nowhere));
}
