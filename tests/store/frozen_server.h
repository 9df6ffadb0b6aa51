// A test server stopped by SIGSTOP, as a server that hangs or a network black hole looks
// to its clients: every process of the cluster (the postmaster and each backend, those
// of connections already open included) stops until the object goes.
#pragma once

#include "store/pg/pg_connection.h"

#include <csignal>
#include <fstream>
#include <string>
#include <sys/types.h>
#include <vector>

class FrozenServer {
public:
    // connection: a superuser's connection string to the server.
    explicit FrozenServer(const std::string& connection)
    {
        PgConnection admin(connection);
        const PgResult backends = admin.exec("SELECT pid FROM pg_stat_activity WHERE pid <> pg_backend_pid()");
        for (int row = 0; row < backends.rows(); ++row)
            m_pids.push_back(static_cast<pid_t>(backends.integer(row, 0)));
        const PgResult folder = admin.exec("SHOW data_directory");
        if (folder.rows() == 1) {
            std::ifstream lock(folder.text(0, 0) + "/postmaster.pid");
            pid_t postmaster = 0;
            if (lock >> postmaster)
                m_pids.push_back(postmaster);
        }
        for (pid_t pid : m_pids)
            ::kill(pid, SIGSTOP);
    }
    ~FrozenServer()
    {
        for (pid_t pid : m_pids)
            ::kill(pid, SIGCONT);
    }
    FrozenServer(const FrozenServer&) = delete;
    FrozenServer& operator=(const FrozenServer&) = delete;

    // True when the postmaster and at least one backend were found to stop.
    bool frozen() const { return m_pids.size() >= 2; }

private:
    std::vector<pid_t> m_pids;
};
