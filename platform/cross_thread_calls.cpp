// The calls' hand-over: pushed under the lock, fetched one at a time on the owner's thread.
#include "platform/cross_thread_calls.h"

#include <QPointer>

CrossThreadCalls::CrossThreadCalls(QObject* owner) : QObject(owner) {}

void CrossThreadCalls::Post(std::function<void()> call)
{
    {
        std::lock_guard guard(m_lock);
        m_calls.push_back(std::move(call));
    }
    QMetaObject::invokeMethod(this, "RunPosted", Qt::QueuedConnection);
}

// One call at a time, the lock not held while it runs: a call may end the owner, and with
// it this object, whose other calls are then for nobody.
void CrossThreadCalls::RunPosted()
{
    const QPointer<CrossThreadCalls> alive(this);
    for (;;) {
        std::function<void()> call;
        {
            std::lock_guard guard(m_lock);
            if (m_calls.empty())
                return;
            call = std::move(m_calls.front());
            m_calls.pop_front();
        }
        call();
        if (!alive)
            return;
    }
}
