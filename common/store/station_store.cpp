// The station's store thread.
#include "station_store.h"

#include "blacklist_follow.h"
#include "files.h"
#include "read_gap_fill.h"
#include "read_outbox.h"
#include "read_sender.h"
#include "retry_schedule.h"
#include "store_desk.h"
#include "store_schema.h"

#include <QDateTime>

#include <poll.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <random>

namespace {

using Clock = std::chrono::steady_clock;

// The cheap "anything after my position?" check, in case a notification is missed.
constexpr auto kCheckPeriod = std::chrono::seconds(3);
// The greeting tells the server this desk is alive and how many reads wait, and brings
// the store's identity and epoch (an administrator's acceptance is seen within it).
constexpr auto kGreetPeriod = std::chrono::seconds(30);
constexpr int kPollMs = 200;
// Short statements only: a frozen server is noticed within this and a few seconds.
constexpr int kStatementTimeoutMs = 10000;
// Even with no sign of change the archive is looked at again this often: a file's state
// could in principle come back the same after two quick writes.
constexpr auto kRecapturePeriod = std::chrono::seconds(5);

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
    m_interrupt.fire();
    m_wake.notify_all();
    m_thread.join();
}

void StationStore::SetArchive(std::string savePath, int maxCount)
{
    std::lock_guard lock(m_mutex);
    m_savePath = std::move(savePath);
    m_maxCount = maxCount;
}

StationStoreStatus StationStore::Status() const
{
    std::lock_guard lock(m_mutex);
    return m_status;
}

bool StationStore::StopRequested()
{
    std::lock_guard lock(m_mutex);
    return m_stop;
}

void StationStore::Publish(const StationStoreStatus& status)
{
    std::lock_guard lock(m_mutex);
    if (StoreStatusChangeLogged(m_status, status)) {
        std::fprintf(stderr, "tamsik: %s\n", StoreStatusLogLine(status).c_str());
        std::fflush(stderr);
    }
    m_status = status;
}

bool StationStore::WaitForServer(PgConnection& connection, int ms)
{
    pollfd fds[2] = {{connection.socket(), POLLIN, 0}, {m_interrupt.fd(), POLLIN, 0}};
    ::poll(fds, 2, ms);
    return !connection.takeNotifications(kBlacklistChannel).empty();
}

void StationStore::Run()
{
    std::unique_ptr<PgConnection> connection;
    std::optional<StoreDesk> desk;
    StationStoreStatus status;
    int failures = 0;
    std::mt19937 random(std::random_device{}());
    std::uniform_real_distribution<double> jitter(0.0, 1.0);
    Clock::time_point nextConnect{};
    Clock::time_point nextGreeting{};
    Clock::time_point nextCheck{};
    bool gapFilled = false;
    bool notified = false;
    std::optional<CaptureInputs> captured; // the inputs of the last capture that succeeded
    Clock::time_point nextCapture{};

    // A failure drops the connection; the next try waits the longer the more failed in a row.
    const auto fail = [&](const StoreFailure& why) {
        connection.reset();
        status.link = StationStoreStatus::Link::Failed;
        status.failure = why;
        ++failures;
        nextConnect = Clock::now() + std::chrono::milliseconds(RetryDelayMs(failures, why.problem, jitter(random)));
    };
    const auto followed = [&](const FollowResult& result) {
        if (!result.failure.ok())
            return fail(result.failure);
        status.stop = result.stop;
        if (result.ok())
            status.blacklistInStepAtMs = QDateTime::currentMSecsSinceEpoch();
    };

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
            // The outbox changes only here and when sending, which counts it again itself.
            status.waiting = static_cast<int>(PendingOutboxFiles(m_stationDir).size());
        }

        if (!connection && Clock::now() >= nextConnect) {
            if (!desk) {
                if (const std::optional<std::string> id = LoadDeskIdentity(m_stationDir))
                    desk = StoreDesk{*id, m_settings.station};
            }
            OpenedStore opened;
            if (!desk)
                fail({StoreProblem::BadSetting, "the desk identity store_desk.txt can be neither read nor made"});
            else if (opened = OpenStore(m_settings.connection, {.applicationName = "tamsik: " + m_settings.station,
                                                                .statementTimeoutMs = kStatementTimeoutMs,
                                                                .interrupt = &m_interrupt});
                     !opened.connection)
                fail(opened.failure);
            else if (const PgResult listen = opened.connection->exec((std::string("LISTEN ") + kBlacklistChannel).c_str()); !listen.ok())
                fail(StatementFailure(listen));
            else {
                connection = std::move(opened.connection);
                nextGreeting = Clock::now();
                gapFilled = false;
            }
        }
        if (connection && Clock::now() >= nextGreeting) {
            StoreFailure why;
            if (const std::optional<DeskGreeting> greeting = GreetStore(*connection, *desk, status.waiting, why)) {
                status.link = StationStoreStatus::Link::Connected;
                status.failure = {};
                status.clockOffsetMs = greeting->clockOffsetMs;
                failures = 0;
                nextGreeting = Clock::now() + kGreetPeriod;
                nextCheck = Clock::now() + kCheckPeriod;
                followed(SyncBlacklist(*connection, m_stationDir, *desk, *greeting));
            } else {
                fail(why);
            }
        }
        // Reads go to the store this desk follows; to another database only once an
        // administrator has accepted it.
        const bool sending = connection && status.stop != FollowStop::AnotherStore;
        if (sending && !gapFilled) {
            const GapFillResult filled = FillReadGap(*connection, *desk, inputs.savePath, [this] { return StopRequested(); });
            if (!filled.failure.ok())
                fail(filled.failure);
            gapFilled = true;
        }
        if (sending && connection) {
            const SendOutcome sent = SendOutbox(*connection, *desk, m_stationDir);
            if (sent.unreachable)
                fail(sent.failure);
            status.waiting = static_cast<int>(PendingOutboxFiles(m_stationDir).size());
        }
        if (connection && status.stop == FollowStop::None && (notified || Clock::now() >= nextCheck)) {
            followed(CatchUpBlacklist(*connection, m_stationDir));
            nextCheck = Clock::now() + kCheckPeriod;
        }
        notified = false;
        if (connection) {
            notified = WaitForServer(*connection, kPollMs);
            if (!connection->connected())
                fail(ConnectFailure(connection->connectError()));
        }
        // A connection cut short by the stop is no change of state worth telling.
        if (!StopRequested())
            Publish(status);
        if (!connection) {
            std::unique_lock lock(m_mutex);
            m_wake.wait_for(lock, std::chrono::milliseconds(kPollMs), [this] { return m_stop; });
        }
    }
}
