// The run flag, starting and stopping the worker, and the last read record.
#include "tamsik/read_cycle.h"

#include <chrono>
#include <mutex>
#include <thread>

namespace {

std::mutex g_lastReadLock;
IdentityRecord g_lastRead{};

} // namespace

std::atomic<int>& ReadRunState()
{
    static std::atomic<int> state{kReadStopRequested};
    return state;
}

void StartReadCycle(const ReadCycleContext& context)
{
    ReadRunState() = kReadRunning;
    std::thread(ReadCardThread, context).detach();
}

void StopReadCycle()
{
    // Compare-and-swap, so a worker that ends between the test and the store keeps its
    // "stopped" and the wait below cannot hang.
    int state = ReadRunState().load();
    while (state != kReadStopped && !ReadRunState().compare_exchange_weak(state, kReadStopRequested)) {
    }
    while (ReadRunState().load() != kReadStopped)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

IdentityRecord LastReadRecord()
{
    std::lock_guard guard(g_lastReadLock);
    return g_lastRead;
}

void SetLastReadRecord(const IdentityRecord& record)
{
    std::lock_guard guard(g_lastReadLock);
    g_lastRead = record;
}
