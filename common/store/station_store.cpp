// The station's store thread.
#include "station_store.h"

#include "blacklist_file.h"
#include "files.h"
#include "pg_connection.h"
#include "read_outbox.h"
#include "read_sender.h"
#include "store_desk.h"
#include "store_blacklist.h"
#include "store_schema.h"

#include <poll.h>

#include <chrono>
#include <memory>
#include <optional>

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kPullPeriod = std::chrono::seconds(2);
constexpr auto kReconnectPause = std::chrono::seconds(1);
constexpr int kPollMs = 200;
// Even with no sign of change the archive is looked at again this often: a file's state
// could in principle come back the same after two quick writes.
constexpr auto kRecapturePeriod = std::chrono::seconds(5);

// A connection ready for work: schema in place and listening for blacklist changes.
std::unique_ptr<PgConnection> Connect(const std::string& connectionString)
{
    auto connection = OpenStore(connectionString).connection;
    if (!connection || !connection->exec("LISTEN vossa_blacklist").ok())
        return nullptr;
    return connection;
}

// What a capture of archived reads depends on. Each archived read replaces the archive,
// so while none of this changes there is nothing new to copy, and the archive (tens of
// megabytes on a large ring) is not read again at every pass.
struct CaptureInputs {
    std::string savePath;
    int maxCount = 0;
    FileState archive;
    FileState progress;
    bool operator==(const CaptureInputs&) const = default;
};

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
    return !connection.takeNotifications(kBlacklistChannel).empty();
}

void StationStore::Run()
{
    const std::string blacklistPath = m_stationDir + "/blacklist.txt";
    std::unique_ptr<PgConnection> connection;
    Clock::time_point nextConnect{};
    Clock::time_point nextPull{};
    std::optional<CaptureInputs> captured; // the inputs of the last capture that succeeded
    Clock::time_point nextCapture{};

    while (!StopRequested()) {
        CaptureInputs inputs;
        {
            std::lock_guard lock(m_mutex);
            inputs.savePath = m_savePath;
            inputs.maxCount = m_maxCount;
        }
        inputs.archive = FileStateOf(inputs.savePath + "persons.txt");
        inputs.progress = FileStateOf(OutboxProgressPath(m_stationDir));
        if (inputs != captured || Clock::now() >= nextCapture) {
            // A failed capture is tried again at the next pass. One that copies rewrites the
            // progress file, so the next pass looks once more and then rests.
            captured.reset();
            if (CaptureArchivedReads(m_stationDir, inputs.savePath, inputs.maxCount) >= 0)
                captured = inputs;
            nextCapture = Clock::now() + kRecapturePeriod;
        }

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

        bool healthy = !SendOutbox(*connection, StoreDesk{LoadDeskIdentity(m_stationDir).value_or(""), m_settings.station},
                                   m_stationDir).unreachable;
        if (healthy && (WaitForServer(*connection, kPollMs) || Clock::now() >= nextPull)) {
            healthy = PullBlacklist(*connection, blacklistPath);
            nextPull = Clock::now() + kPullPeriod;
        }
        if (!healthy || !connection->connected())
            connection.reset();
    }
}
