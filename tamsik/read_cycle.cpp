// The run flag, the worker's thread and the last read record.
#include "tamsik/read_cycle.h"

namespace {

std::mutex g_lastReadLock;
IdentityRecord g_lastRead{};

} // namespace

int ReadRunState::load() const
{
    std::lock_guard guard(m_lock);
    return m_state;
}

void ReadRunState::Start()
{
    std::lock_guard guard(m_lock);
    m_state = kReadRunning;
}

void ReadRunState::RequestStop()
{
    {
        std::lock_guard guard(m_lock);
        if (m_state != kReadStopped)
            m_state = kReadStopRequested;
    }
    m_changed.notify_all();
}

void ReadRunState::Stopped()
{
    {
        std::lock_guard guard(m_lock);
        m_state = kReadStopped;
    }
    m_changed.notify_all();
}

void ReadRunState::Pause(std::chrono::milliseconds ms)
{
    std::unique_lock lock(m_lock);
    m_changed.wait_for(lock, ms, [this] { return m_state != kReadRunning; });
}

ReadCycleThread::~ReadCycleThread()
{
    Stop();
}

void ReadCycleThread::Start(ReadCycleContext context)
{
    Stop();
    m_run.Start();
    context.run = &m_run;
    m_thread = std::thread(ReadCardThread, std::move(context));
}

void ReadCycleThread::Stop()
{
    // The thread's end is what the stop waits for: once joined, the worker has set the flag
    // to stopped and touches nothing of the window any more.
    m_run.RequestStop();
    if (m_thread.joinable())
        m_thread.join();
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
