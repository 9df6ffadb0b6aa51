// The texts of storeadmin's --help.
#include "storeadmin/admin_help.h"

namespace {

// The general text, which HelpText gives for a verb without one of its own. As a raw string it
// keeps line breaks, quotes and the backslash in the example as written, and it ends at the first
// closing bracket directly followed by a double quote, so that pair must not occur inside. The
// text starts right behind the opening bracket, which avoids a blank line on top, and its last
// line break belongs to it. The texts below are built the same way. Nothing ties this list to the
// Verb enum: a new verb needs its line here by hand.
constexpr const char* kOverview = R"(storeadmin sets up and looks after the shared store (a PostgreSQL database) of a
site's reader desks: its tables, the logins of desks, managers and viewers, and the
store's state after a backup was restored.

Usage:
  storeadmin [OPTION]... VERB [ARGUMENT]...

Verbs:
  init                  create the store: roles, tables and grants (safe to run again)
  upgrade               bring a store made by older programs up to this version
  add-desk NAME         make a login for one desk and print its [Store] lines
  add-login NAME --manager | --viewer
                        make a login for a blacklist manager or for a record viewer
  new-password NAME     give a login made here a new password
  remove-login NAME     remove a login made here (what it stored stays)
  list-desks            the desks the store knows: last contact, waiting reads, clock
  confirm-restore       after restoring a backup: let the desks follow the blacklist again
  retention DAYS|off    how many days the server keeps reads (off: for ever)
  sighting-minutes MINUTES
                        how far apart two desks' reads of one card make a sighting
  export-reason-rows ROWS
                        the most reads the record viewer exports without asking why
  maintain              the daily upkeep: next months' partitions, removing expired reads
  access-log [--since=YYYY-MM-DD]
                        who asked the store for which reads (the last 7 days by default)
  person NUMBER [--xlsx=FILE]
                        what the store holds on one ID number: reads, blacklist events, looks
  erase-person NUMBER --reason TEXT [--with-blacklist]
                        erase one ID number's reads and photos, here and at every desk
  grant-full-view NAME  let a viewer login see whole ID numbers and addresses
  revoke-full-view NAME show that viewer masked numbers and addresses again
  report --from=DAY --to=DAY --xlsx=FILE | --csv=FILE [--station=LABEL]
                        the reads' figures of a period as sheets: per day, per hour,
                        per station, per card kind, per nationality, hits and clocks
  help [VERB]           this text, or a verb's own (also: storeadmin VERB --help)

Connection options, as psql's; what is not given comes from PGHOST, PGPORT, PGUSER,
PGDATABASE, PGSERVICE, ~/.pgpass and libpq's other defaults:
  -h, --host=HOST       the server's host name, or its socket folder
  -p, --port=PORT       the server's port
  -U, --username=USER   the login to work as (init, upgrade and the login verbs need one
                        that may create roles and owns the store, such as postgres)
  -d, --dbname=DBNAME   the store's database, or a whole connection string or URI
  -w, --no-password     never ask for a password
  -W, --password        ask for the password before connecting
  -V, --version         print the version and stop
      --help            this text

The server's own words are printed when it refuses. No password is ever printed, except
the new one that add-desk, add-login and new-password print once for pasting.

Exit status:
  0  done
  1  the server refused, the store is not in the state the verb needs, or a report's
     file could not be written
  2  no connection: server unreachable, login refused, wrong password
  3  a wrong command line (unknown verb or option, a NAME that cannot be a login)

Example, on the database server as the postgres user:
  createdb vossa
  storeadmin -d vossa init
  storeadmin -d vossa add-desk gate2 --server-host db.example.org \
      --sslrootcert /etc/idcard-suite/store-root.crt
)";

// NAME means the store's name here, not a login as in the texts below. The schema is called vossa
// in any database, while the group roles take the store's name, which is the database's unless
// --store gives another. The general text's example, storeadmin -d vossa init, thus makes
// vossa_desk, vossa_manager, vossa_viewer and vossa_full_view. The add-desk and add-login texts
// write the same prefix as STORE, so a change to the role names has to reach all three.
constexpr const char* kInit = R"(Usage: storeadmin [CONNECTION OPTION]... init [--store NAME]

Creates the store in the database, in a schema of its own (vossa): the group roles
NAME_desk, NAME_manager, NAME_viewer and NAME_full_view (when missing; roles belong to
the whole server, so each store on a server has a name of its own: by default the
database's), the store's tables and functions at this program's schema version, a store
identity of its own, and exactly the grants each role needs. Only the store's roles may
connect to its database, and no login but the owner may make temporary tables there. Apart from superusers, only the login running it may change
or drop the tables.

Run it as a login that may create roles and will own the store (the postgres user, or
a site administrator's login with CREATEROLE that owns the database). Running it again
changes nothing but giving the grants again. On a store made by older programs it stops
and asks for storeadmin upgrade.

The desks, managers and viewers never create or change tables themselves: until init has
run they show "数据库尚未初始化" (store not initialised).
)";

// The order of the steps is the point of this text: back up, stop the old desk programs, upgrade,
// give each desk a login, and stop the shared login last. Stopping it sooner would cut off the
// desks that still connect with it. The warning on station names follows from how old reads find
// their desk: a desk renamed from gate1 to gate2 before its first connection would no longer match
// the reads stored under gate1.
constexpr const char* kUpgrade = R"(Usage: storeadmin [CONNECTION OPTION]... upgrade

Brings a store made by older programs up to this program's schema version, in one
transaction (all or nothing), and says from which version to which. Every read is kept;
the blacklist's entries become the first events of its history. Reads stored before desks
had identities are taken over by each desk, by its Station= name, at its first connection
after the upgrade: do not rename stations until then.

Back the database up first (pg_dump). Run it as the login that owns the store's tables,
or as postgres; stop the desks' programs of the old version, which cannot use the new
store. If the tables belong to the one login all desks used to share, a warning says how
to give them to this login and stop that login: do so once every desk has its own login
(storeadmin add-desk). Running it again on an upgraded store only gives the grants again.
)";

// The 63 characters are PostgreSQL's usual limit for a role name, which counts bytes; the letters,
// digits and signs allowed here take one byte each, so a name within the limit is not cut short.
// Station= starts out equal to NAME but is only a label, while user= is what the server knows the
// desk's login by. The reach options are kept apart from the connection options: -h says where
// storeadmin itself connects, --server-host what is written into the desk's line. A socket folder
// that serves the first is of no use to a desk on another machine.
constexpr const char* kAddDesk = R"(Usage: storeadmin [CONNECTION OPTION]... add-desk NAME [REACH OPTION]...

Makes NAME a login of its own for one desk (a member of the store's STORE_desk) with a generated
password, and prints the lines for the [Store] section of that desk's Vossa.ini:

  [Store]
  Connection=host=HOST port=PORT dbname=DB user=NAME password=...
  Station=NAME

Station= is the desk's label: it may be changed in the file at any time (to 南门 2, say)
without changing the desk. The password is printed this once; the server keeps only a
SCRAM hash of it. If it is lost, storeadmin new-password NAME makes a new one. Keep the
Vossa.ini owner-only (chmod 600).

A desk login may register its own desk, send its reads, add blacklist entries as itself
and read the blacklist and its history; nothing else (no deleting, no changing, no other
desk's identity). Give every desk its own login.

NAME: letters A-Z and a-z, digits, '_' and '-', a letter first, at most 63 characters.

Reach options (how the desk reaches the server; default: as this command reached it):
  --server-host=HOST    the server's name as the desk knows it; needed when this command
                        runs over the local socket and the desk is on another machine
  --server-port=PORT    the server's port as the desk knows it
                        Both may be given once for each server of a primary and its
                        standbys (--server-host db1 --server-host db2): the line then
                        names them all, and each program takes the one it needs (a desk
                        or a manager the primary, a viewer a standby when one answers)
  --sslrootcert=FILE    the root certificate's path on the desk's machine; the desk then
                        checks the server's certificate and name (sslmode=verify-full)
  --sslmode=MODE        another sslmode for the desk (libpq's words)
)";

// The three keys Connection=, ManagerConnection= and ViewerConnection= differ so that they can
// stand in one Vossa.ini. Because of the fallback, a missing manager or viewer line does not stop
// the program from connecting: it then works with the desk's login and that login's rights.
// --full-view adds a second membership to the viewer's first, so add-login NAME --viewer
// --full-view reaches in one step what a plain --viewer login gets later from grant-full-view.
constexpr const char* kAddLogin = R"(Usage: storeadmin [CONNECTION OPTION]... add-login NAME --manager|--viewer [--full-view]
                  [REACH OPTION]...

Makes NAME a login for a blacklist manager (--manager, a member of the store's manager
role, STORE_manager) or a record viewer (--viewer, a member of STORE_viewer; with
--full-view of STORE_full_view too) with a generated password, and prints
the [Store] lines for the Vossa.ini of the folder those programs open:

  [Store]
  ManagerConnection=host=HOST port=PORT dbname=DB user=NAME password=...

(ViewerConnection= for a viewer). Put the line beside the desk's own Connection= line:
the manager and the viewer connect with their own line, and with Connection= where
theirs is missing. Run over the local socket, this command needs --server-host for
programs on other machines, as add-desk does.

A manager login may read the blacklist with its history, add and delete entries (each
change is an event in the history under its name) and look up a listed number's latest
read; a viewer login may query, page, export and open reads, with ID numbers and
addresses masked unless --full-view. Every look is a line of the access log. Neither may
change or delete reads. The password is printed this once.

NAME and the reach options are as for add-desk (see storeadmin help add-desk).
)";

// The server keeps a hash, so a lost password cannot be shown again and can only be replaced.
// PostgreSQL checks a password when a session starts: a program already connected goes on working
// and fails at its next connection unless the new line is in its file by then.
constexpr const char* kNewPassword = R"(Usage: storeadmin [CONNECTION OPTION]... new-password NAME [REACH OPTION]...

Gives a login made by add-desk or add-login a new generated password and prints the
Connection= line with it, to replace the one in its Vossa.ini. The old password stops
working at once for new connections. Roles not made by storeadmin are left alone.
The reach options are as for add-desk.
)";

// PostgreSQL does not end a role's open sessions when the role is dropped, which is why the text
// points to pg_terminate_backend. The name matters after the removal too: making gate2 again for
// another machine gives the new login the desks of the former gate2, so a fresh desk should get a
// fresh name.
constexpr const char* kRemoveLogin = R"(Usage: storeadmin [CONNECTION OPTION]... remove-login NAME

Removes a login made by add-desk or add-login, so it cannot connect again. What it stored
stays: its desks' reads and its blacklist events. A login made again under the same name
takes over its desks. Sessions already open end when their program closes or loses the
connection (end them at once with pg_terminate_backend if needed). Roles not made by
storeadmin are left alone.
)";

// Identity and label come from different places, store_desk.txt and Station=, so a desk whose
// label changes stays the same desk in the list. The waiting reads are those reported at the last
// contact, not now: a desk that has been offline since may hold more. An offset of 4 minutes is
// shown plain, one of 6 minutes with the star.
constexpr const char* kListDesks = R"(Usage: storeadmin [CONNECTION OPTION]... list-desks

Lists every desk that has connected to the store: its identity (made in its station
folder, store_desk.txt), its label (Station=), its login, its last contact, the reads it
had waiting to send then, its clock's offset from the server's (marked * beyond 5
minutes: its reads are flagged), and the reads the store holds from it. Reads stored
before desks had identities are counted below, by station name, until their desk
connects.
)";

// Two cases look alike at a desk, and the text keeps them apart: the same store with its history
// set back, which this verb settles, and a store with another identity, which is settled in the
// desk's station folder. Say the backup ends at event 450 and a desk had followed to 460: it finds
// the server behind its position and stops. After the epoch is raised, both lists are joined, so
// nothing is dropped on either side. An entry deleted at event 470 therefore comes back from that
// desk, which still lists it.
constexpr const char* kConfirmRestore = R"(Usage: storeadmin [CONNECTION OPTION]... confirm-restore

Run it after restoring the store from a backup. A desk notices a restored store by
itself: the blacklist's history on the server is behind the position the desk had
reached. It then stops following the blacklist, keeps its own list as it is, and shows
the problem, until an administrator confirms.

This command raises the store's epoch and tells the connected desks; each desk that sees
the higher epoch (at once, or at its next connection) joins again as if new: it keeps every entry of its own list, adds those the
server lacks to the server (as events from that desk), takes the server's other entries,
and follows the history from there. Reads the restored server lacks are sent again by each
desk from what it still holds. Entries deleted on the server after the backup was made
come back this way (from the desks that still list them): delete them again in the
blacklist manager.

A desk that finds another database altogether (a store with another identity, as after
storeadmin init on a new database instead of a restore) is not moved by this: run
storeimport --accept-store in that desk's station folder.
)";

// The word off is held as 0 in AdminCommand::retentionDays, so 0 means keeping reads for ever and
// must not be taken as keeping none. Setting the value and removing reads are separate steps,
// which leaves time to correct a mistyped number before the next maintain. With 30, a run on the
// 31st removes the reads from before the 1st of that month.
constexpr const char* kRetention = R"(Usage: storeadmin [CONNECTION OPTION]... retention DAYS|off

Sets how many days the server keeps reads, counted in whole days back from today: with
365, storeadmin maintain removes the reads (and their photos) from before the day a year
ago. off keeps them for ever, as a new store does. Nothing is removed until maintain
runs. The desks' own archives and outboxes are not touched: a desk's outbox holds a read
only until the server has it.
)";

// The upper end, 1440 minutes, is 24 hours. With a new store's 10, reads of one number at two
// desks at 12:00 and 12:08 make a sighting, while 12:00 and 12:15 do not. The number travels in
// AdminCommand::storeCount, which export-reason-rows uses as well, so it has a meaning only
// together with the verb. The ranges differ: 0 is valid there but not here.
constexpr const char* kSightingMinutes = R"(Usage: storeadmin [CONNECTION OPTION]... sighting-minutes MINUTES

Sets how many minutes apart (1 to 1440; a new store has 10) two desks' reads of one ID
number make a sighting (同证多处): a copied card, or a person passing two desks, shown to
security in the blacklist manager's 实时告警 with both reads. The desks are not told. The
new value holds for the reads that arrive from now on.
)";

// The value is the most reads that pass without a reason: with 100, an export of 100 reads goes
// through and one of 101 needs a reason. The dialog merely collects the text; the refusal comes
// from the server, so the rule does not depend on the viewer program.
constexpr const char* kExportReasonRows = R"(Usage: storeadmin [CONNECTION OPTION]... export-reason-rows ROWS

Sets how many reads (0 to 99999; a new store has 100) the record viewer may export from
the store without a reason: a bigger export asks for one in a small dialog, the server
refuses it without one, and the access log keeps the reason with the login and the count
(storeadmin access-log). 0 asks a reason for every export. The new value holds for the
viewers' next queries.
)";

// This month and the next three make four partitions: a run in November provides for November,
// December, January and February. A few missed runs therefore do no harm to new reads, and the
// default partition takes what has no month yet. An expired month is dropped whole because
// dropping a partition costs PostgreSQL far less than deleting its rows. The crontab line and the
// timer both name 03:17 and should be changed together; Persistent=true makes systemd catch up on
// a run missed while the machine was off, which plain cron does not.
constexpr const char* kMaintain = R"(Usage: storeadmin [CONNECTION OPTION]... maintain

The store's daily upkeep; run it once a day, with a login that owns the store:
- makes the reads' monthly partitions of this month and the next three (reads of a month
  without one wait in the default partition and move in when it is made);
- when a retention is set, removes the reads older than it with their photos: a month
  that has expired whole is dropped at once, the days of a month partly expired are
  deleted, and the server's counts per day follow.

A line for the postgres user's crontab on the database server (psql's defaults apply):
  17 3 * * *  storeadmin -d vossa maintain
or a systemd timer: storeadmin-maintain.service with
  ExecStart=/usr/bin/storeadmin -d vossa maintain   User=postgres
and storeadmin-maintain.timer with OnCalendar=*-*-* 03:17 and Persistent=true.
)";

// Without --since, AdminCommand::since stays empty, and that stands for the 7 days named here. The
// log is also written to by storeadmin's own person and report verbs, as their texts say. To find
// the looks that concern one ID number rather than a span of days, person is the verb to use.
constexpr const char* kAccessLog = R"(Usage: storeadmin [CONNECTION OPTION]... access-log [--since=YYYY-MM-DD]

Lists the store's access log from the given day (by default the last 7 days): every
query and export of the record viewer and every lookup of the blacklist manager on the
store, with its time, login, program, desk label, the rows it found or wrote, and its
criteria. The programs write it through the server; no login of a desk, manager or
viewer may read, change or delete it.
)";

// NUMBER arrives in AdminCommand::name, the field that holds a login for other verbs, so the rules
// for login names must not be applied to it. The looks listed are those that could have shown a
// read: a query of one day and station counts when a read of the person falls within it, whether
// or not anyone opened that read. When a person wants both a copy and an erasure, this verb has to
// run first, since the reads are gone afterwards.
constexpr const char* kPerson = R"(Usage: storeadmin [CONNECTION OPTION]... person NUMBER [--xlsx=FILE]

Prints what the store holds on one ID number, to tell a person what is kept on them: each
read (time, desk, station, whether with a photo), the blacklist's events of the number,
the hits and sightings told to security with their decisions, and the lines of the access
log whose looks could have shown those (a lookup or query of the number, a query whose
window, name, sex and station take in one of the reads, or a look of the alert console
after one of the hits came in).
The report is a line of the access log itself. Says so when an earlier erasure named the
number. --xlsx writes the same as a workbook to hand to the person, in Chinese: a first
sheet 说明 with the number, when and by which login it was made and how many lines each
sheet holds, then 读卡记录, 黑名单记录, 告警记录 and 查阅记录. The file is written whole
or not at all.
)";

// The server's part is done when the transaction commits, the desks' part later: a desk that is
// offline keeps its slots and photos until it reconnects and follows the event. Desks follow the
// history by position, which is why blacklist events are emptied in place rather than taken out.
// The reason is recorded with the event, so it should not quote the ID number, which the event
// otherwise holds only as a keyed hash.
constexpr const char* kErasePerson = R"(Usage: storeadmin [CONNECTION OPTION]... erase-person NUMBER --reason TEXT [--with-blacklist]

Erases one ID number's reads and their photos from the server in one transaction, with
the hits and sightings told to security of it, and with --with-blacklist its blacklist
entry and history too (otherwise they stay; the history's events keep their places, with
the number's keyed hash instead of it and no value, so the desks go on following). An
erasure event records the time, the login and the reason, and names the number only by a
keyed hash, so that a second request can be matched; every desk follows it as it follows
the blacklist: within a minute while connected, or when it reconnects, it blanks that
number's slots in its own archive, deletes their photos and drops its unsent reads and
hits.
)";

// Worked out, an 18-character number shows 6 + 4 characters and hides 8; a 15-character one shows
// 3 + 4 and also hides 8. The same text serves granting and revoking, so it carries both usage
// lines.
constexpr const char* kFullView = R"(Usage: storeadmin [CONNECTION OPTION]... grant-full-view NAME
       storeadmin [CONNECTION OPTION]... revoke-full-view NAME

A record viewer's login sees ID numbers masked (the first six and last four characters;
a foreigner's 15-character number the first three and last four) and addresses cut to
their first six characters, in the list, the detail window, print and export. grant-full-view
lets the viewer login NAME see whole values (each look is then marked so in the access
log); revoke-full-view withdraws it. add-login NAME --viewer --full-view makes such a login.
)";

// Both file options stand in brackets because either will do, but at least one is needed. The
// crontab example depends on its day: on 1 March outside a leap year, yesterday is 28 February, so
// --from becomes the 1st and --to the 28th of February, and the file is named after that month.
// Run on the 5th, the same line would cover the 1st to the 4th of the current month. The raw
// string keeps each \% as typed; cron would turn a bare % into a line break.
constexpr const char* kReport = R"(Usage: storeadmin [CONNECTION OPTION]... report --from=YYYY-MM-DD --to=YYYY-MM-DD
                  [--xlsx=FILE] [--csv=FILE] [--station=LABEL]

Writes the figures of the store's reads of the whole days from --from to --to (both
included), of every station or of one (--station, its label exactly), the same figures
the record viewer's 统计 view draws: counts only, no name or number. --xlsx writes a
workbook with one sheet each, --csv one CSV text (UTF-8) holding them all, each sheet's
name on a line of its own, its headings and rows, an empty line before the next:
  每日读卡      every day of the period and its reads
  时段          the reads by the hour of their time, 00:00 to 23:00
  站点          the reads per station, most first
  证件类型      the reads per card kind
  国籍          the reads of foreigners' cards per nationality, most first
  黑名单与时钟  per day the blacklist hits (reads of a number that was listed when
                the store received them) and the reads whose time the server doubts
A file is written whole or not at all; one that exists is replaced. The figures come from
the server's kept counts, so a month at millions of reads takes milliseconds. Each report
is a line of the access log.

A monthly report in the postgres user's crontab, on the 1st for the month before (one
line; cron needs its % written \%, and "yesterday" is then the month's last day):
  30 3 1 * *  storeadmin -d vossa report --from=$(date -d yesterday +\%Y-\%m-01) --to=$(date -d yesterday +\%F) --xlsx=/srv/reports/vossa-$(date -d yesterday +\%Y-\%m).xlsx
)";

} // namespace

// The result points to a string literal: it is never null, stays valid while the program runs and
// must not be freed. AdminCommand::helpVerb is None unless a verb was asked about, so it can be
// passed on as it is and yields the general text.
const char* HelpText(Verb verb)
{
    // There is no default label, so a compiler that warns about unhandled enum values can point
    // out a verb added to Verb but not here. A default would silence that and quietly show the
    // general text.
    switch (verb) {
    case Verb::Init:
        return kInit;
    case Verb::Upgrade:
        return kUpgrade;
    case Verb::AddDesk:
        return kAddDesk;
    case Verb::AddLogin:
        return kAddLogin;
    case Verb::NewPassword:
        return kNewPassword;
    case Verb::RemoveLogin:
        return kRemoveLogin;
    case Verb::ListDesks:
        return kListDesks;
    case Verb::ConfirmRestore:
        return kConfirmRestore;
    case Verb::Retention:
        return kRetention;
    case Verb::SightingMinutes:
        return kSightingMinutes;
    case Verb::ExportReasonRows:
        return kExportReasonRows;
    case Verb::Maintain:
        return kMaintain;
    case Verb::AccessLog:
        return kAccessLog;
    case Verb::Person:
        return kPerson;
    case Verb::ErasePerson:
        return kErasePerson;
    case Verb::GrantFullView:
    case Verb::RevokeFullView:
        return kFullView;
    case Verb::Report:
        return kReport;
    case Verb::None:
    case Verb::Help:
    case Verb::Version:
        break;
    }
    // Reached by the three verbs that break above, and by a value outside the enum, which would
    // otherwise run off the end of the function.
    return kOverview;
}
