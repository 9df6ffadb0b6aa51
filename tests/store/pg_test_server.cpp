// Starting and stopping the test's own PostgreSQL server.
#include "pg_test_server.h"

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>
#include <pwd.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

// Builds a throwaway PostgreSQL cluster in a scratch folder and drives it through shell commands.
// Both constructors make the folder, fill its data folder (from a cached template, or from a base
// backup of a primary), spawn the watchdog and then start the server; a step that fails leaves its
// reason in m_error and ends the sequence. Later calls work on that same data folder through
// pg_ctl, or by signals to the processes found in /proc. Under root, m_runAs is set while the
// scratch folder is made, so the commands and the watchdog script built afterwards switch to that
// user.
extern char** environ;

namespace {

constexpr const char* kServerUser = "nobody";

// The newest Debian server install, e.g. /usr/lib/postgresql/15/bin.
std::string FindServerBin()
{
    // The folder names compare as numbers, so 15 beats 9, which a text comparison would get wrong.
    // A missing install folder sets the error code and yields no entries, so the result is an
    // empty string instead of an exception.
    std::string best;
    int bestVersion = -1;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/usr/lib/postgresql", error)) {
        const fs::path bin = entry.path() / "bin";
        const int version = std::atoi(entry.path().filename().c_str());
        if (fs::exists(bin / "initdb") && fs::exists(bin / "pg_ctl") && version > bestVersion) {
            best = bin.string();
            bestVersion = version;
        }
    }
    return best;
}

// Single-quotes a word for sh.
std::string Quote(const std::string& word)
{
    // A quote inside the word closes the quoting, adds an escaped quote and opens it again: it's
    // becomes 'it'\''s'. The result can be quoted once more for a nested sh -c.
    std::string quoted = "'";
    for (char c : word)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

} // namespace

PgTestServer::PgTestServer()
{
    if (!makeScratch() || !copyTemplateCluster())
        return;
    // The watchdog comes before the server, so there is no moment at which a started server lacks
    // it.
    startWatchdog();
    start();
}

PgTestServer::PgTestServer(StandbyOf standby)
{
    if (!standby.primary.error().empty()) {
        m_error = "the primary does not run";
        return;
    }
    if (!makeScratch())
        return;
    // A cluster folder may be reached by its owner only; the server's user makes it.
    if (!run("pg_basebackup", Quote(m_bin + "/pg_basebackup") + " -h " + Quote(standby.primary.host()) +
                                  " -U vossa -D " + Quote(m_scratch + "/data") +
                                  " -R -X stream -c fast --no-sync > " + Quote(m_scratch + "/basebackup.log") + " 2>&1"))
        return;
    startWatchdog();
    start();
}

bool PgTestServer::makeScratch()
{
    m_bin = FindServerBin();
    if (m_bin.empty()) {
        m_error = "no PostgreSQL server found under /usr/lib/postgresql (install the postgresql package)";
        return false;
    }
    // mkdtemp replaces the six X in place and makes the folder open to its owner only, which is
    // why another server user has to be given ownership below.
    std::string scratch = (fs::temp_directory_path() / "store-pg-XXXXXX").string();
    if (!mkdtemp(scratch.data())) {
        m_error = "cannot make a scratch folder";
        return false;
    }
    // Set before the steps that can still fail, so that the destructor removes the folder after
    // those failures too.
    m_scratch = scratch;
    fs::create_directory(m_scratch + "/socket");
    if (geteuid() == 0) {
        const passwd* user = getpwnam(kServerUser);
        if (!user) {
            m_error = std::string("no user ") + kServerUser + " to run the server as";
            return false;
        }
        m_runAs = kServerUser;
        if (chown(m_scratch.c_str(), user->pw_uid, user->pw_gid) != 0 ||
            chown((m_scratch + "/socket").c_str(), user->pw_uid, user->pw_gid) != 0) {
            m_error = "cannot hand the scratch folder to the server's user";
            return false;
        }
    }
    return true;
}

void PgTestServer::startWatchdog()
{
    // The watchdog, in a session of its own, outlives a test process that dies without
    // its destructors: it stops the server once the process is gone.
    const std::string stop = Quote(m_bin + "/pg_ctl") + " -D " + Quote(m_scratch + "/data") +
                             " -m immediate -w stop > /dev/null 2>&1";
    // The script polls the test's process id once a second. The folder is removed after a
    // semicolon, so it goes even when the stop fails, for instance because no server was running.
    const std::string script = "while kill -0 " + std::to_string(getpid()) + " 2>/dev/null; do sleep 1; done; " +
                               (m_runAs.empty() ? stop : "runuser -u " + m_runAs + " -- sh -c " + Quote(stop)) +
                               "; rm -rf " + Quote(m_scratch);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    const char* argv[] = {"sh", "-c", script.c_str(), nullptr};
    // A failed spawn leaves the process id unspecified; -1 keeps the destructor from signalling a
    // stranger.
    if (posix_spawn(&m_watchdog, "/bin/sh", nullptr, &attributes, const_cast<char**>(argv), environ) != 0)
        m_watchdog = -1;
    posix_spawnattr_destroy(&attributes);
}

PgTestServer::~PgTestServer()
{
    if (!m_scratch.empty() && !m_bin.empty())
        stop();
    // The watchdog goes after the stop, so it still covers a process that dies during it. The wait
    // reaps it, leaving no zombie in a test program that makes many servers.
    if (m_watchdog > 0) {
        kill(m_watchdog, SIGKILL);
        waitpid(m_watchdog, nullptr, 0);
    }
    std::error_code error;
    if (!m_scratch.empty())
        fs::remove_all(m_scratch, error);
}

// initdb takes seconds; a cluster made once (per server version and user) and copied for
// each test takes a moment. The template lies beside the scratch folders, made under a lock
// so that tests running side by side make it once.
bool PgTestServer::copyTemplateCluster()
{
    // For version 15 under root the name is vossa-pg-template-15-0. The user id keeps apart
    // clusters whose files belong to different users.
    const std::string name = "vossa-pg-template-" + fs::path(m_bin).parent_path().filename().string() + "-" +
                             std::to_string(geteuid());
    const std::string folder = (fs::temp_directory_path() / name).string();
    // The lock file lies beside the folder, since the folder itself may be deleted and remade.
    // Close-on-exec keeps the commands run meanwhile from inheriting the lock and holding it past
    // the close below.
    const int lock = open((folder + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock < 0 || flock(lock, LOCK_EX) != 0) {
        m_error = "cannot lock the template cluster";
        return false;
    }
    // The marker is written last, after initdb has succeeded. A template without it was left half
    // made, so it is thrown away and built anew.
    bool ready = fs::exists(folder + "/ready");
    if (!ready) {
        std::error_code error;
        fs::remove_all(folder, error);
        fs::create_directory(folder);
        if (!m_runAs.empty()) {
            const passwd* user = getpwnam(m_runAs.c_str());
            if (chown(folder.c_str(), user->pw_uid, user->pw_gid) != 0)
                m_error = "cannot hand the template folder to the server's user";
        }
        ready = m_error.empty() &&
                run("initdb", Quote(m_bin + "/initdb") + " -D " + Quote(folder + "/data") +
                                  " -U vossa --auth=trust -E UTF8 --locale=C --no-sync > " +
                                  Quote(folder + "/initdb.log") + " 2>&1") &&
                run("touch", "touch " + Quote(folder + "/ready"));
    }
    // The copy runs as the test's own user, not through run(); under root, -a keeps the server
    // user's ownership and the folder's narrow mode, which the server insists on.
    ready = ready && std::system(("cp -a " + Quote(folder + "/data") + " " + Quote(m_scratch + "/data")).c_str()) == 0;
    close(lock);
    if (!ready && m_error.empty())
        m_error = "cannot copy the template cluster";
    return ready;
}

bool PgTestServer::run(const std::string& what, const std::string& command)
{
    // From the scratch folder: the server's user may not enter the test's own folder.
    const std::string inScratch = "cd " + Quote(m_scratch) + " && " + command;
    const std::string line =
        m_runAs.empty() ? inScratch : "runuser -u " + m_runAs + " -- sh -c " + Quote(inScratch);
    // Zero means that the shell ran and the command succeeded; a failed launch and a nonzero exit
    // both count as failure.
    const int status = std::system(line.c_str());
    if (status != 0)
        m_error = what + " failed (see " + m_scratch + ")";
    return status == 0;
}

bool PgTestServer::start()
{
    // No TCP at all; the socket in the scratch folder; no fsync, for speed.
    const std::string options = "-c listen_addresses= -c fsync=off -k " + m_scratch + "/socket";
    if (!run("pg_ctl start", Quote(m_bin + "/pg_ctl") + " -D " + Quote(m_scratch + "/data") + " -o " +
                                 Quote(options) + " -l " + Quote(m_scratch + "/server.log") + " -w start > /dev/null"))
        return false;
    // A successful start wipes the reason left by an earlier failed command, so error() is empty
    // again.
    m_error.clear();
    return true;
}

bool PgTestServer::pgCtl(const std::string& what, const std::string& arguments)
{
    return run("pg_ctl " + what, Quote(m_bin + "/pg_ctl") + " -D " + Quote(m_scratch + "/data") + " " + arguments +
                                     " > /dev/null 2>&1");
}

// A fast stop ends the sessions, rolls back their open transactions and writes a checkpoint, so
// the next start needs no recovery.
bool PgTestServer::stop() { return pgCtl("stop", "-m fast -w stop"); }

bool PgTestServer::stopHard() { return pgCtl("stop", "-m immediate -w stop"); }

bool PgTestServer::promote() { return pgCtl("promote", "-w promote"); }

bool PgTestServer::configure(const std::string& lines)
{
    std::ofstream conf(m_scratch + "/data/postgresql.auto.conf", std::ios::app);
    conf << lines << "\n";
    // Closing first flushes the lines, so that good() covers the write and the reload finds them
    // in the file.
    conf.close();
    return conf.good() && pgCtl("reload", "reload");
}

std::string PgTestServer::connection() const
{
    // libpq takes a host that begins with a slash as a socket folder, so servers with the same
    // port number do not clash.
    return "host=" + m_scratch + "/socket user=vossa dbname=postgres";
}

bool PgTestServer::signalAll(int signal)
{
    // The first line of postmaster.pid is the server's process id.
    std::ifstream pidFile(m_scratch + "/data/postmaster.pid");
    pid_t postmaster = 0;
    if (!(pidFile >> postmaster) || postmaster <= 0)
        return false;
    // The postmaster's children (the backends, the checkpointer and the rest) by their ids.
    std::vector<pid_t> pids = {postmaster};
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // The program name stands in parentheses and may itself hold spaces or parentheses, so the
        // fields are counted from the last one. In "4242 (a) b) S 4200 ..." the rest begins at "S
        // 4200", the state and the parent. A process that has ended meanwhile gives an empty line
        // and is skipped.
        const size_t close = line.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream rest(line.substr(close + 2));
        char state = 0;
        pid_t parent = 0;
        if (rest >> state >> parent && parent == postmaster)
            pids.push_back(static_cast<pid_t>(std::stol(name)));
    }
    // kill stands before the && so that a failure does not keep the signal from the remaining
    // processes.
    bool all = true;
    for (const pid_t pid : pids)
        all = kill(pid, signal) == 0 && all;
    return all;
}

// A frozen server does not act on a stop until it is resumed, so thaw() has to come before stop()
// or the destructor.
bool PgTestServer::freeze() { return signalAll(SIGSTOP); }

bool PgTestServer::thaw() { return signalAll(SIGCONT); }

bool PgTestServer::requirePasswords()
{
    // Truncating the existing file keeps its owner, so the server can still read it. The first
    // matching line decides, so the superuser's line must stand before the general one. Sessions
    // already open are not asked again.
    std::ofstream hba(m_scratch + "/data/pg_hba.conf", std::ios::trunc);
    hba << "local all vossa trust\nlocal all all scram-sha-256\n";
    hba.close();
    return hba.good() && pgCtl("reload", "reload");
}
