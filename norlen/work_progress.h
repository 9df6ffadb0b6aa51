// The progress dialog of the viewer's long work (an export, a query that reads a large
// archive or waits on the server): it appears once the work has run for a moment, shows
// how far it has come, and its 取消 asks the work to stop. While it is up the window
// takes no input, but keeps painting.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QProgressDialog;
class QWidget;

class WorkProgress : public QObject {
public:
    // total 0: the end is not known, the bar only shows the work is going on. cancel is
    // called when 取消 is pressed (the work itself may also ask Step).
    WorkProgress(QWidget* parent, const QString& label, long long total, int showAfterMs,
                 std::function<void()> cancel = {});
    ~WorkProgress() override;

    // How far the work has come (of total); false once 取消 has been pressed. For work
    // on the window's thread, the window's events are seen here.
    bool Step(long long done);
    bool Cancelled() const;

private:
    QPointer<QProgressDialog> m_dialog;
    long long m_total;
    bool m_cancelled = false;
};
