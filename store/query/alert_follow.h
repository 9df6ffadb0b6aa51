// The security console's live view of the store's hits, on a thread with a connection of
// its own: it listens for the server's notice of each hit made or decided and then asks
// for what changed since its last look, so a new hit reaches the window one round trip
// after it was stored. Notices missed are caught up at the desks' greeting period, never
// more often. The first look, the first after the link came back and a change of the day
// ask for the whole view. Each look's rows and each change of the link reach the window's
// thread by queued calls; the thread waits on nothing but the server, a stop or a new day.
#pragma once

#include "store/pg/pg_connection.h"
#include "store/pg/store_failure.h"
#include "store/query/store_alerts.h"

#include <QObject>

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class AlertFollower : public QObject {
public:
    // whole: the rows are the whole view (else what changed since the last look).
    using RowsHandler = std::function<void(const std::vector<AlertRow>& rows, bool whole)>;
    // Connected when failure.ok(); else why not (the thread tries again by itself).
    using LinkHandler = std::function<void(const StoreFailure& failure)>;

    struct Options {
        std::string connection;   // libpq connection string
        PgSessionOptions session; // its interrupt is the follower's own
        std::string desk;         // the program's label, for the access log (UTF-8)
        int catchUpMs = kGreetingPeriodMs; // the look for missed notices
        int limit = 500;          // rows of a whole view at most
    };

    AlertFollower(Options options, RowsHandler rows, LinkHandler link);
    // Stops the thread at once, whatever the server is doing.
    ~AlertFollower() override;
    AlertFollower(const AlertFollower&) = delete;
    AlertFollower& operator=(const AlertFollower&) = delete;

    // The day to view, "YYYY-MM-DD" (empty: the hits not decided yet and today's).
    void SetDay(const std::string& day);

private:
    void Run();
    bool Stopping();
    // Waits up to ms for a notice on the hits' channel, a new day or a stop.
    void Wait(PgConnection* connection, int ms);
    void Post(std::function<void()> call);

    Options m_options;
    const RowsHandler m_rows;
    const LinkHandler m_link;
    PgInterrupt m_interrupt; // stop: ends every wait for the server
    PgInterrupt m_doorbell;  // a new day
    std::mutex m_mutex;
    bool m_stop = false;
    std::string m_day;
    bool m_dayChanged = false;
    std::thread m_thread;
};
