// The worker thread's loop and its cancel.
#include "store/query/store_worker.h"

#include "store/schema/store_schema.h"

StoreWorker::StoreWorker(std::string connection, PgSessionOptions options)
    : m_connectionString(std::move(connection)), m_options(std::move(options))
{
    m_options.interrupt = &m_interrupt;
    m_thread = std::thread([this] { loop(); });
}

StoreWorker::~StoreWorker()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    cancel();
    m_wake.notify_all();
    m_thread.join();
}

void StoreWorker::post(std::function<bool(PgConnection&)> work, std::function<void(const StoreFailure&, bool)> finished)
{
    {
        const std::lock_guard lock(m_mutex);
        m_jobs.push_back({m_generation.load(), std::move(work), std::move(finished)});
    }
    m_wake.notify_all();
}

// The generation goes up before the interrupt fires: a job that starts in between sees
// the new generation after resetting the interrupt, and one that starts later is not
// one of those cancelled.
void StoreWorker::cancel()
{
    ++m_generation;
    m_interrupt.fire();
}

void StoreWorker::loop()
{
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            if (m_stopping)
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        const StoreFailure failure = perform(job);
        const bool cancelled = job.generation != m_generation.load();
        m_answers->Post([finished = std::move(job.finished), failure, cancelled] { finished(failure, cancelled); });
    }
}

StoreFailure StoreWorker::perform(const Job& job)
{
    if (job.generation != m_generation.load())
        return {};
    m_interrupt.reset();
    if (job.generation != m_generation.load())
        return {};
    if (!m_connection || !m_connection->connected()) {
        OpenedStore opened = OpenStore(m_connectionString, m_options);
        if (!opened.failure.ok())
            return opened.failure;
        m_connection = std::move(opened.connection);
    }
    if (job.work(*m_connection))
        return {};
    return LastFailure(*m_connection);
}
