// The viewer's progress dialog.
#include "norlen/work_progress.h"

#include <QCoreApplication>
#include <QProgressDialog>

namespace {
// The bar's steps; totals beyond it are scaled down.
constexpr int kSteps = 1000;
} // namespace

WorkProgress::WorkProgress(QWidget* parent, const QString& label, long long total, int showAfterMs,
                           std::function<void()> cancel)
    : m_dialog(new QProgressDialog(label, QStringLiteral("取消"), 0, total > 0 ? kSteps : 0, parent)),
      m_total(total)
{
    m_dialog->setWindowTitle(parent ? parent->windowTitle() : QString());
    m_dialog->setWindowModality(Qt::WindowModal);
    m_dialog->setAutoReset(false);
    m_dialog->setAutoClose(false);
    m_dialog->setMinimumDuration(showAfterMs);
    m_dialog->setValue(0);
    QObject::connect(m_dialog, &QProgressDialog::canceled, this, [this, cancel = std::move(cancel)] {
        m_cancelled = true;
        if (cancel)
            cancel();
    });
}

WorkProgress::~WorkProgress()
{
    if (m_dialog)
        m_dialog->deleteLater();
}

bool WorkProgress::Step(long long done)
{
    if (m_dialog && !m_cancelled) {
        const long long shown = m_total > 0 ? std::min<long long>(kSteps, done * kSteps / m_total) : 0;
        // A bar of unknown end still needs its events, which setValue alone gives a modal dialog.
        if (m_total > 0)
            m_dialog->setValue(static_cast<int>(shown));
        else
            QCoreApplication::processEvents();
    }
    return !m_cancelled;
}

bool WorkProgress::Cancelled() const { return m_cancelled; }
