// A window's server work on a thread of its own, so that the window never waits on the
// network: jobs run one after another on the worker's connection (opened on first use
// and again after a failure), and each job's answer comes back on the window's thread
// by a queued call. cancel() ends the job in progress at once, through the connection's
// interrupt, and every job queued before it; each of them still answers, as cancelled.
#pragma once

#include "store/pg/pg_connection.h"
#include "store/pg/store_failure.h"
#include "platform/cross_thread_calls.h"

#include <QObject>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

template <class T>
struct StoreAnswer {
    std::optional<T> value; // the job's answer; nullopt when it failed or was cancelled
    StoreFailure failure;   // why it failed (problem None when it did not)
    bool cancelled = false;
};

class StoreWorker : public QObject {
public:
    // options.interrupt is the worker's own.
    StoreWorker(std::string connection, PgSessionOptions options);
    ~StoreWorker() override;

    // Runs job(connection) on the worker's thread, then done(answer) on this object's.
    // A job answers nullopt when the server failed; it must touch nothing of the window.
    template <class T>
    void run(std::function<std::optional<T>(PgConnection&)> job, std::function<void(StoreAnswer<T>)> done)
    {
        auto value = std::make_shared<std::optional<T>>();
        post([job = std::move(job), value](PgConnection& connection) {
                 *value = job(connection);
                 return value->has_value();
             },
             [done = std::move(done), value](const StoreFailure& failure, bool cancelled) {
                 done(StoreAnswer<T>{cancelled ? std::nullopt : std::move(*value), failure, cancelled});
             });
    }

    void cancel();

private:
    struct Job {
        unsigned generation = 0;
        std::function<bool(PgConnection&)> work;
        std::function<void(const StoreFailure&, bool)> finished;
    };

    void post(std::function<bool(PgConnection&)> work, std::function<void(const StoreFailure&, bool)> finished);
    void loop();
    StoreFailure perform(const Job& job);

    const std::string m_connectionString;
    PgSessionOptions m_options;
    PgInterrupt m_interrupt;
    std::unique_ptr<PgConnection> m_connection; // the worker thread's only
    std::atomic<unsigned> m_generation{0};      // raised by each cancel
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;
    CrossThreadCalls* const m_answers = new CrossThreadCalls(this); // to this object's thread
    bool m_stopping = false;
    std::thread m_thread;
};
