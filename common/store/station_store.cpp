// The station's store thread.
#include "station_store.h"

#include "blacklist_file.h"
#include "pg_connection.h"
#include "read_outbox.h"
#include "read_sender.h"
#include "store_blacklist.h"
#include "store_schema.h"

#include <poll.h>

#include <chrono>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kPullPeriod = std::chrono::seconds(2);
constexpr auto kReconnectPause = std::chrono::seconds(1);
constexpr int kPollMs = 200;

// A connection ready for work: schema in place and listening for blacklist changes.
std::unique_ptr<PgConnection> Connect(const std::string& connectionString)
{
    auto connection = OpenStore(connectionString);
    if (!connection || !connection->exec("LISTEN vossa_blacklist").ok())
        return nullptr;
    return connection;
}

bool PullBlacklist(PgConnection& connection, const std::string& blacklistPath)
{
    const auto lines = LoadServerBlacklist(connection);
    return lines && MirrorBlacklistFile(blacklistPath, *lines);
}

} // namespace

StationStore::StationStore(StoreSettings settings, std::string stationDir, std::string savePath, int maxCount)
    : m_settings(std::move(settings)), m_stationDir(std::move(stationDir)), m_savePath(std::move(savePath)),
      m_maxCount(maxCount)
{
    m_thread = std::thread([this] { Run(); });
}

StationStore::~StationStore()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void StationStore::SetArchive(std::string savePath, int maxCount)
{
    std::lock_guard lock(m_mutex);
    m_savePath = std::move(savePath);
    m_maxCount = maxCount;
}

bool StationStore::StopRequested()
{
    std::lock_guard lock(m_mutex);
    return m_stop;
}

bool StationStore::WaitForServer(PgConnection& connection, int ms)
{
    pollfd socket{connection.socket(), POLLIN, 0};
    ::poll(&socket, 1, ms);
    return !connection.takeNotifications().empty();
}

void StationStore::Run()
{
    const std::string blacklistPath = m_stationDir + "/blacklist.txt";
    std::unique_ptr<PgConnection> connection;
    Clock::time_point nextConnect{};
    Clock::time_point nextPull{};

    while (!StopRequested()) {
        std::string savePath;
        int maxCount;
        {
            std::lock_guard lock(m_mutex);
            savePath = m_savePath;
            maxCount = m_maxCount;
        }
        CaptureArchivedReads(m_stationDir, savePath, maxCount);

        if (!connection && Clock::now() >= nextConnect) {
            connection = Connect(m_settings.connection);
            nextConnect = Clock::now() + kReconnectPause;
            nextPull = Clock::now();
        }
        if (!connection) {
            std::unique_lock lock(m_mutex);
            m_wake.wait_for(lock, std::chrono::milliseconds(kPollMs), [this] { return m_stop; });
            continue;
        }

        bool healthy = !SendOutbox(*connection, m_settings.station, m_stationDir).unreachable;
        if (healthy && (WaitForServer(*connection, kPollMs) || Clock::now() >= nextPull)) {
            healthy = PullBlacklist(*connection, blacklistPath);
            nextPull = Clock::now() + kPullPeriod;
        }
        if (!healthy || !connection->connected())
            connection.reset();
    }
}
