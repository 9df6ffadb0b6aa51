// The read cycle worker: a thread that polls the card reader about twice a second, keeps
// the last-read files, decodes each card into the window's display state, looks the
// holder up in the blacklist, beeps and archives the read; and the run flag that starts
// and stops it.
#pragma once

#include "tamsik/display_state.h"
#include "common/record/identity_record.h"
#include "tamsik/read_cycle_window.h"
#include "platform/sdtapi.h"

#include <atomic>
#include <functional>

struct ArchiveAddition;

// Values of ReadRunState.
constexpr int kReadStopRequested = 0; // also the value before the first start
constexpr int kReadRunning = 1;
constexpr int kReadStopped = 2;       // set by the worker as its last act

// The process-wide run flag.
std::atomic<int>& ReadRunState();

// What one worker runs against.
struct ReadCycleContext {
    const ReaderInterface* reader = nullptr;
    DisplayState* display = nullptr;
    ReadCycleWindow* window = nullptr; // null: the window is gone; nothing is posted
    std::function<void(int ms)> wait;  // empty: sleep the thread
    // Told of each read archived (the shared store's thread); empty: nobody is.
    std::function<void(const ArchiveAddition&)> archived = nullptr;
    // While a warning is open its sound comes again, and the box asks again to be seen,
    // this often.
    int warningRepeatMs = 4000;
};

// Sets the run flag to running and starts ReadCardThread on a detached thread.
void StartReadCycle(const ReadCycleContext& context);

// Requests a stop and returns once the worker has ended (polling every 10 ms). Call it
// only after a worker has been started.
void StopReadCycle();

// The worker's thread procedure; runs until the run flag leaves "running". Returns 0.
int ReadCardThread(ReadCycleContext context);

// Copy of the display record taken at each read whose photo decoded; printing reads it
// after StopReadCycle has returned.
IdentityRecord LastReadRecord();
void SetLastReadRecord(const IdentityRecord& record);
