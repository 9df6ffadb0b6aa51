// The station's store thread.
#include "store/desk/station_store.h"

#include "store/desk/archive_capture.h"
#include "store/desk/blacklist_follow.h"
#include "store/desk/erasure_follow.h"
#include "platform/files.h"
#include "store/desk/read_gap_fill.h"
#include "store/desk/read_outbox.h"
#include "store/desk/read_sender.h"
#include "store/pg/retry_schedule.h"
#include "store/data/store_desk.h"
#include "store/data/store_hits.h"
#include "store/schema/store_schema.h"

#include <QDateTime>

#include <poll.h>
#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <random>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;

// The periods (StationStorePeriods' defaults). The greeting tells the server this desk is
// alive and how many reads wait, brings the store's identity and epoch (an administrator's
// acceptance is seen within it), and catches up with the blacklist's history, in case a
// notification was missed (the server notifies every listening desk at each change, so
// that is rare: a tighter period than 30 s would cost every idle desk a statement every few
// seconds for nothing). The archive index's state is looked at for a change from outside
// whenever the thread is awake anyway (an idle desk: at each greeting), at most every 10 s,
// and a change that no note explains a second time after a second: waking up only to look
// would cost an idle desk more than all its other work.
// The longest the thread copies or sends at one go before it looks at the server's
// notifications and its clocks again.
constexpr auto kWorkSlice = std::chrono::milliseconds(500);
// Short statements only: a frozen server is noticed within this and a few seconds.
constexpr int kStatementTimeoutMs = 10000;
// Notes the thread has not taken yet beyond this are dropped (each holds a photo); the
// archive holds their reads, and the thread walks it instead.
constexpr size_t kMaxNotes = 1000;

int MsUntil(Clock::time_point when)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(when - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 60000));
}

} // namespace

StationStore::StationStore(StoreSettings settings, std::string stationDir, std::string savePath, int maxCount,
                           StationStorePeriods periods)
    : m_settings(std::move(settings)), m_stationDir(std::move(stationDir)), m_periods(periods), m_hits(m_stationDir),
      m_savePath(std::move(savePath)), m_maxCount(maxCount)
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
    m_thread.join();
}

void StationStore::SetArchive(std::string savePath, int maxCount)
{
    std::lock_guard lock(m_mutex);
    m_savePath = std::move(savePath);
    m_maxCount = maxCount;
}

void StationStore::NoteArchived(const ArchiveAddition& read)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_notes.size() < kMaxNotes) {
            m_notes.push_back(read);
        } else {
            m_notes.clear();
            m_notesLost = true;
        }
    }
    m_noted.fire();
}

void StationStore::RaiseHit(const BlacklistHit& hit)
{
    const long long number = m_hits.Add(hit);
    {
        std::lock_guard lock(m_mutex);
        m_hit = HitReport{};
        m_hit.state = number ? HitReport::State::Waiting : HitReport::State::Unsaved;
        m_hit.number = number;
    }
    if (!number) {
        std::fprintf(stderr, "tamsik: store: a blacklist hit could not be written to %s: security is not told\n",
                     HitOutboxFolder(m_stationDir).c_str());
        std::fflush(stderr);
    }
    m_noted.fire();
}

void StationStore::NoteHitSent(long long number, const RaisedHit& raised)
{
    std::fprintf(stderr, raised.refused ? "tamsik: store: the server refused blacklist hit %lld (kept in store_hits/)\n"
                                        : "tamsik: store: blacklist hit %lld told to security\n",
                 raised.refused ? number : raised.id);
    std::fflush(stderr);
    std::lock_guard lock(m_mutex);
    if (m_hit.number != number)
        return;
    m_hit.state = raised.refused ? HitReport::State::Refused : HitReport::State::Told;
    m_hit.id = raised.id;
}

long long StationStore::OpenHitId() const
{
    std::lock_guard lock(m_mutex);
    return m_hit.state == HitReport::State::Told && m_hit.decision.verdict == HitDecision::Verdict::Open ? m_hit.id : 0;
}

void StationStore::NoteDecision(const DecidedHit& decided)
{
    std::fprintf(stderr, "tamsik: store: blacklist hit %lld decided by security: %s\n", decided.id,
                 VerdictName(decided.decision.verdict));
    std::fflush(stderr);
    std::lock_guard lock(m_mutex);
    if (m_hit.id == decided.id)
        m_hit.decision = decided.decision;
}

StationStoreStatus StationStore::Status() const
{
    std::lock_guard lock(m_mutex);
    StationStoreStatus status = m_status;
    status.hit = m_hit;
    return status;
}

int StationStore::ArchiveWalks() const
{
    std::lock_guard lock(m_mutex);
    return m_archiveWalks;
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

StationStore::Notified StationStore::Wait(PgConnection* connection, const std::string& deskId, int ms)
{
    const auto take = [&] {
        Notified notified;
        if (!connection)
            return notified;
        notified.blacklist = !connection->takeNotifications(kBlacklistChannel).empty();
        // Every desk hears of every decision: this desk's own begin with its identity.
        for (const std::string& payload : connection->takeNotifications(kDecisionsChannel))
            notified.decision = notified.decision || payload.starts_with(deskId + " ");
        return notified;
    };
    // A notification that came in with the answer to a statement is already off the socket.
    if (const Notified notified = take(); notified.blacklist || notified.decision)
        return notified;
    pollfd fds[3] = {{m_interrupt.fd(), POLLIN, 0}, {m_noted.fd(), POLLIN, 0}, {-1, POLLIN, 0}};
    if (connection)
        fds[2].fd = connection->socket();
    ::poll(fds, 3, ms);
    return take();
}

void StationStore::Run()
{
    // Named, so that top -H and the benchmark tell its cost from the station's own.
    pthread_setname_np(pthread_self(), "store");
    ReadOutbox outbox(m_stationDir);
    ArchiveCapture capture(outbox);
    std::unique_ptr<PgConnection> connection;
    std::optional<StoreDesk> desk;
    StationStoreStatus status;
    int failures = 0;
    std::mt19937 random(std::random_device{}());
    std::uniform_real_distribution<double> jitter(0.0, 1.0);
    Clock::time_point nextConnect{};
    Clock::time_point nextGreeting{};
    Clock::time_point nextLook{};
    bool lookAgain = false;
    bool gapFilled = false;
    Notified notified;
    std::optional<DeskGreeting> greeted; // the last greeting's answer: the store and epoch followed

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

    // Reads go to the store this desk follows; to another database only once an
    // administrator has accepted it.
    const auto sending = [&] { return connection && status.stop != FollowStop::AnotherStore; };
    // Hits go before anything else, oldest first, each on its own: they wait behind nothing
    // but a greeting's judgement of the store and its erasures.
    const auto sendHits = [&] {
        for (const long long number : m_hits.Waiting()) {
            const std::optional<BlacklistHit> hit = m_hits.Load(number);
            RaisedHit raised;
            if (hit)
                raised = RaiseStoreHit(*connection, *desk, *hit);
            else
                raised.refused = true; // a file no one can make out
            if (!raised.failure.ok())
                return fail(raised.failure);
            if (raised.refused)
                m_hits.Refused(number);
            else
                m_hits.Sent(number);
            NoteHitSent(number, raised);
        }
    };
    // Security's decision on the latest hit, while it has none.
    const auto askDecision = [&] {
        const long long id = OpenHitId();
        if (id == 0)
            return;
        const std::optional<std::vector<DecidedHit>> decided = LoadHitDecisions(*connection, *desk, std::span(&id, 1));
        if (!decided)
            return fail(LastFailure(*connection));
        for (const DecidedHit& one : *decided)
            NoteDecision(one);
    };
    // The store's erasures reach the archive, the outboxes and the blacklist of a desk that
    // follows that store.
    const auto erase = [&](const std::string& savePath) {
        if (!connection || !greeted || status.stop != FollowStop::None)
            return;
        if (const ErasureFollowResult erased =
                FollowErasures(*connection, m_stationDir, savePath, *greeted, outbox, m_hits);
            !erased.failure.ok())
            fail(erased.failure);
    };

    while (!StopRequested()) {
        // The doorbell first: a note that comes after the notes are taken rings it again.
        m_noted.reset();
        std::string savePath;
        {
            std::lock_guard lock(m_mutex);
            savePath = m_savePath;
            capture.Follow(m_savePath, m_maxCount);
            capture.Noted(std::exchange(m_notes, {}));
            if (std::exchange(m_notesLost, false))
                capture.WalkAgain();
        }
        if (Clock::now() >= nextLook) {
            lookAgain = capture.LookForOutsideChange();
            nextLook = Clock::now() + (lookAgain ? m_periods.lookAgain : m_periods.look);
        }
        // A capture that cannot write is tried again at the next look, not at once.
        const Clock::time_point sliceEnd = Clock::now() + kWorkSlice;
        bool captureFailed = false;
        do {
            captureFailed = !capture.Step();
        } while (!captureFailed && capture.Busy() && Clock::now() < sliceEnd && !m_hits.AnyWaiting());
        {
            std::lock_guard lock(m_mutex);
            m_archiveWalks = capture.Walks();
        }
        status.waiting = outbox.WaitingReads();
        // A hit stops the copying (local work, a step at least, so the read reaches the
        // outbox whatever the server does) and goes before any read is sent.
        if (sending() && m_hits.AnyWaiting())
            sendHits();

        if (!connection && Clock::now() >= nextConnect) {
            if (!desk) {
                if (const std::optional<std::string> id = LoadDeskIdentity(m_stationDir))
                    desk = StoreDesk{*id, m_settings.station};
            }
            OpenedStore opened;
            if (!desk)
                fail({StoreProblem::BadSetting, "the desk identity store_desk.txt can be neither read nor made"});
            else if (opened = OpenStore(m_settings.connection, {.applicationName = SessionName("tamsik", desk->id, desk->label),
                                                                .statementTimeoutMs = kStatementTimeoutMs,
                                                                .interrupt = &m_interrupt});
                     !opened.connection)
                fail(opened.failure);
            else if (const PgResult listen = opened.connection->execScript(
                         (std::string("LISTEN ") + kBlacklistChannel + "; LISTEN " + kDecisionsChannel).c_str());
                     !listen.ok())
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
                nextGreeting = Clock::now() + m_periods.greet;
                greeted = greeting;
                // Hits that waited go once the store is judged and its erasures are
                // followed: one of a number erased meanwhile never reaches the server.
                followed(SyncBlacklist(*connection, m_stationDir, *desk, *greeting));
                erase(savePath);
                if (sending())
                    sendHits();
                if (connection)
                    askDecision();
            } else {
                fail(why);
            }
        }
        if (sending() && !outbox.Waiting().empty()) {
            const SendOutcome sent = SendOutbox(*connection, *desk, outbox, Clock::now() + kWorkSlice,
                                                [this] { return m_hits.AnyWaiting(); });
            if (sent.unreachable)
                fail(sent.failure);
            status.waiting = outbox.WaitingReads();
        }
        // What the server lacks of the ring is asked for once all that was copied is sent:
        // reads still on their way are no gap.
        if (sending() && !gapFilled && !capture.Busy() && outbox.Waiting().empty()) {
            const GapFillResult filled = FillReadGap(*connection, *desk, savePath, [this] { return StopRequested(); });
            if (!filled.failure.ok())
                fail(filled.failure);
            gapFilled = true;
        }
        if (connection && status.stop == FollowStop::None && notified.blacklist) {
            followed(CatchUpBlacklist(*connection, m_stationDir));
            erase(savePath);
        }
        if (connection && notified.decision)
            askDecision();
        // A desk that stopped following greets again at a notification: an administrator's
        // confirmation is seen at once (the greeting brings the new epoch).
        if (connection && status.stop != FollowStop::None && notified.blacklist)
            nextGreeting = Clock::now();
        // A connection cut short by the stop is no change of state worth telling.
        if (!StopRequested())
            Publish(status);

        // Sleeps until something is due, unless copying or sending has more to do now.
        const bool moreToSend = sending() && (!outbox.Waiting().empty() || m_hits.AnyWaiting());
        const bool moreToCopy = !captureFailed && capture.Busy();
        Clock::time_point due = connection ? nextGreeting : nextConnect;
        if (lookAgain)
            due = std::min(due, nextLook);
        notified = Wait(connection.get(), desk ? desk->id : std::string(), moreToSend || moreToCopy ? 0 : MsUntil(due));
        if (connection && !connection->connected())
            fail(ConnectFailure(connection->connectError()));
    }
}
