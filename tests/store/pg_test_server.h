// A PostgreSQL server of the test's own: a fresh cluster in a scratch folder, reached
// only through a Unix socket there (no TCP), started with initdb and pg_ctl from Debian's
// postgresql package. The server refuses to run as root, so under root (as in CI) the
// cluster belongs to the unprivileged user "nobody" and the server runs as that user.
// It is stopped when the object goes, and a watchdog stops it too should the test
// process die without that.
#pragma once

#include <string>
#include <sys/types.h>

class PgTestServer;

// Which server a standby streams from.
struct StandbyOf {
    const PgTestServer& primary;
};

class PgTestServer {
public:
    // Creates and starts the cluster; check error() (empty when it runs).
    PgTestServer();
    // A streaming standby of a running primary: a base backup of it (pg_basebackup -R)
    // started in recovery, read-only, following the primary's changes as they commit.
    explicit PgTestServer(StandbyOf standby);
    ~PgTestServer();
    PgTestServer(const PgTestServer&) = delete;
    PgTestServer& operator=(const PgTestServer&) = delete;

    // Why the server is not running: no postgresql installed, initdb or start failed.
    const std::string& error() const { return m_error; }

    // A libpq connection string for the server's socket.
    std::string connection() const;
    // The socket's folder, as a host of a connection string's list.
    std::string host() const { return m_scratch + "/socket"; }

    // Stops and starts the same cluster (the data stays).
    bool stop();
    bool start();

    // Stops (SIGSTOP) and resumes (SIGCONT) the server and all its processes: a frozen
    // server, as a network black hole looks to its clients.
    bool freeze();
    bool thaw();

    // From here on, logins other than the superuser "vossa" must give their password.
    bool requirePasswords();

    // A stop as a crash or a pulled plug: no checkpoint, connections cut at once.
    bool stopHard();
    // A standby becomes a primary (pg_ctl promote, waiting until it accepts writes).
    bool promote();
    // Settings lines added to the cluster's postgresql.auto.conf (later lines win), then
    // a reload: e.g. "primary_conninfo = ''" stops a standby's streaming, as a standby
    // that has fallen behind.
    bool configure(const std::string& lines);

private:
    bool makeScratch();
    void startWatchdog();
    bool copyTemplateCluster();
    bool pgCtl(const std::string& what, const std::string& arguments);
    bool run(const std::string& what, const std::string& command);
    bool signalAll(int signal);

    std::string m_bin;     // the server's program folder
    std::string m_scratch; // everything the cluster writes lies in here
    std::string m_runAs;   // "" or the user the server runs as
    std::string m_error;
    pid_t m_watchdog = -1;
};
