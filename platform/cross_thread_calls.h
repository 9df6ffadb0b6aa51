// Calls made on any thread and run, in their order, on the thread of the object that owns
// them: a worker's news for its window. They pass through a lock of our own, not through
// Qt's event queue, whose lock a thread sanitizer cannot see (Qt is not built with it): the
// queued call that has them run carries nothing.
#pragma once

#include <QObject>

#include <deque>
#include <functional>
#include <mutex>

class CrossThreadCalls : public QObject {
    Q_OBJECT
public:
    // Runs its calls on owner's thread; owner deletes it (calls not yet run are dropped).
    explicit CrossThreadCalls(QObject* owner);

    // From any thread; never waits for the owner's thread.
    void Post(std::function<void()> call);

private slots:
    void RunPosted();

private:
    std::mutex m_lock;
    std::deque<std::function<void()>> m_calls;
};
