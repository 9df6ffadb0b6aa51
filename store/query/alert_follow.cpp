// The console's follower thread.
#include "store/query/alert_follow.h"

#include "store/pg/retry_schedule.h"
#include "store/schema/store_schema.h"

#include <poll.h>

#include <random>
#include <utility>

AlertFollower::AlertFollower(Options options, RowsHandler rows, LinkHandler link)
    : m_options(std::move(options)), m_rows(std::move(rows)), m_link(std::move(link))
{
    // Set before the thread starts, since Run passes these options to OpenStore.
    m_options.session.interrupt = &m_interrupt;
    // Started last, because Run uses the other members at once.
    m_thread = std::thread([this] { Run(); });
}

// The flag is set before the interrupt fires, so a wait that it ends finds Stopping() true and Run
// leaves instead of reporting a failure. The join keeps the members alive until Run has returned.
AlertFollower::~AlertFollower()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_interrupt.fire();
    m_thread.join();
}

// The day is stored before the doorbell rings, so the woken thread finds it. Setting the same day
// again also brings a whole view.
void AlertFollower::SetDay(const std::string& day)
{
    {
        std::lock_guard lock(m_mutex);
        m_day = day;
        m_dayChanged = true;
    }
    m_doorbell.fire();
}

bool AlertFollower::Stopping()
{
    std::lock_guard lock(m_mutex);
    return m_stop;
}

void AlertFollower::Post(std::function<void()> call)
{
    QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
}

void AlertFollower::Wait(PgConnection* connection, int ms)
{
    // A notice that came with a statement's answer is already off the socket.
    if (connection && !connection->takeNotifications(kHitsChannel).empty())
        return;
    // poll ignores a negative descriptor, so without a connection only a stop, a new day or the
    // timeout ends the wait.
    pollfd fds[3] = {{m_interrupt.fd(), POLLIN, 0}, {m_doorbell.fd(), POLLIN, 0}, {-1, POLLIN, 0}};
    if (connection)
        fds[2].fd = connection->socket();
    ::poll(fds, 3, ms);
    if (connection)
        connection->takeNotifications(kHitsChannel);
}

void AlertFollower::Run()
{
    std::unique_ptr<PgConnection> connection;
    std::string since; // the last look's snapshot; empty: look at the whole view
    int failures = 0;
    std::mt19937 random(std::random_device{}());
    std::uniform_real_distribution<double> jitter(0.0, 1.0);

    // Clearing since makes the next successful look a whole one. The first failure waits 1000 ms
    // give or take a fifth, the third 4000; a new day cuts the delay short.
    const auto fail = [&](const StoreFailure& why) {
        connection.reset();
        since.clear();
        ++failures;
        Post([this, why] { m_link(why); });
        Wait(nullptr, RetryDelayMs(failures, why.problem, jitter(random)));
    };

    while (!Stopping()) {
        // Reset before the day is read: a SetDay that comes later rings again and ends the next
        // Wait at once, where a later reset could swallow its ring.
        m_doorbell.reset();
        if (!connection) {
            OpenedStore opened = OpenStore(m_options.connection, m_options.session);
            if (!opened.connection) {
                fail(opened.failure);
                continue;
            }
            // Listening starts before the first look, so a hit stored between that look and the
            // wait still sends its notice.
            const PgResult listen = opened.connection->exec((std::string("LISTEN ") + kHitsChannel).c_str());
            if (!listen.ok()) {
                fail(StatementFailure(listen));
                continue;
            }
            connection = std::move(opened.connection);
            failures = 0;
            Post([this] { m_link({}); });
        }
        std::string day;
        {
            std::lock_guard lock(m_mutex);
            day = m_day;
            if (std::exchange(m_dayChanged, false))
                since.clear();
        }
        const std::optional<AlertLook> look = LoadAlerts(*connection, m_options.desk, day, since, m_options.limit);
        if (!look) {
            if (!Stopping())
                fail(LastFailure(*connection));
            continue;
        }
        // Taken before since is overwritten by the new snapshot.
        const bool whole = since.empty();
        since = look->snapshot;
        Post([this, rows = look->rows, whole] { m_rows(rows, whole); });
        Wait(connection.get(), m_options.catchUpMs);
        if (!connection->connected() && !Stopping())
            fail(ConnectFailure(connection->connectError()));
    }
}
