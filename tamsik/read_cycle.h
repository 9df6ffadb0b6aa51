// The read cycle worker: a thread that polls the card reader about twice a second, keeps
// the last-read files, decodes each card into the window's display state, looks the
// holder up in the blacklist, beeps and archives the read; its run flag; and the thread
// object its window owns, which starts it, stops it and waits for it.
#pragma once

#include "tamsik/display_state.h"
#include "common/record/identity_record.h"
#include "tamsik/read_cycle_window.h"
#include "platform/sdtapi.h"
#include "common/files/archive.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

struct ArchiveAddition;
struct BlacklistHit;

// Values of ReadRunState.
constexpr int kReadStopRequested = 0; // also the value before the first start
constexpr int kReadRunning = 1;
constexpr int kReadStopped = 2;       // set by the worker as its last act

// One worker's run flag, ReadRunState: 0 -> 1 (start) -> 0 (stop requested) -> 2 (worker
// ended), or 1 -> 2 when the worker ends by itself; a new start sets 1 again. The worker
// tests it once per cycle; a stop request also cuts its pauses short.
class ReadRunState {
public:
    int load() const;
    void Start();
    // Running becomes stop requested; a worker that has ended stays stopped.
    void RequestStop();
    // The worker's last act: once it is seen, the worker touches nothing of its window.
    void Stopped();
    // Pauses the worker up to ms, less when a stop is requested meanwhile.
    void Pause(std::chrono::milliseconds ms);

private:
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    int m_state = kReadStopRequested;
};

// What one worker runs against.
struct ReadCycleContext {
    const ReaderInterface* reader = nullptr;
    DisplayState* display = nullptr;
    ReadCycleWindow* window = nullptr; // null: no window; nothing is posted
    ReadRunState* run = nullptr;       // the worker's run flag, running when it starts
    std::function<void(int ms)> wait = nullptr; // empty: pause the thread (ReadRunState::Pause)
    // Told of each read archived (the shared store's thread); empty: nobody is.
    std::function<void(const ArchiveAddition&)> archived = nullptr;
    // While a warning is open its sound comes again, and the box asks again to be seen,
    // this often.
    int warningRepeatMs = 4000;
    // How long an archive index that is not whole may stay so before it is repaired.
    std::chrono::milliseconds archiveRepairAfter = kArchiveRepairAfter;
    // Told of each read of a listed holder before its warning shows and before it is
    // archived (the shared store tells security); empty: nobody is.
    std::function<void(const BlacklistHit&)> listed = nullptr;
};

// The worker's thread procedure; runs until the run flag leaves "running", then sets it to
// stopped. Returns 0.
int ReadCardThread(ReadCycleContext context);

// The worker's thread, owned by the window it reads for: no worker outlives its window.
class ReadCycleThread {
public:
    ReadCycleThread() = default;
    // Stops the worker and waits for it, as Stop does.
    ~ReadCycleThread();
    ReadCycleThread(const ReadCycleThread&) = delete;
    ReadCycleThread& operator=(const ReadCycleThread&) = delete;

    // StartReadCycle: sets the run flag to running and starts ReadCardThread with the context
    // (its run flag is this thread's own). A worker still running is stopped first.
    void Start(ReadCycleContext context);
    // StopReadCycle: requests a stop and returns once the worker has ended (its thread
    // joined); at once when none runs.
    void Stop();
    // The run flag's value.
    int State() const { return m_run.load(); }

private:
    ReadRunState m_run;
    std::thread m_thread;
};

// Copy of the display record taken at each read whose photo decoded; printing reads it
// after Stop has returned.
IdentityRecord LastReadRecord();
void SetLastReadRecord(const IdentityRecord& record);
