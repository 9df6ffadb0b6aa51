// Message boxes through QMessageBox, or through a test's handler.
#include "common/gate/msgbox.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>

namespace {
MessageBoxHandler& Handler()
{
    static MessageBoxHandler handler;
    return handler;
}

// Room the window manager's title bar takes beside the title: its buttons and margins.
constexpr int kTitleBarAllowance = 140;

void Configure(QMessageBox& box, const MessageBoxCall& call)
{
    box.setText(call.text);
    // Qt gives a window without a title the program's name; a blank is as empty as X allows.
    box.setWindowTitle(call.caption.isEmpty() ? QStringLiteral(" ") : call.caption);
    switch (call.icon) {
    case MsgIcon::None: box.setIcon(QMessageBox::NoIcon); break;
    case MsgIcon::Information: box.setIcon(QMessageBox::Information); break;
    case MsgIcon::Warning: box.setIcon(QMessageBox::Warning); break;
    case MsgIcon::Error: box.setIcon(QMessageBox::Critical); break;
    case MsgIcon::Question: box.setIcon(QMessageBox::Question); break;
    }
    switch (call.buttons) {
    case MsgButtons::Ok: box.setStandardButtons(QMessageBox::Ok); break;
    case MsgButtons::OkCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case MsgButtons::YesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    }
    // A short text makes a narrow box, and the window manager then cuts its title ("N...en"):
    // the box is at least as wide as the title with the title bar's buttons. (Added last:
    // setting the icon lays the box out anew.)
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        const int titleWidth = QFontMetrics(QApplication::font()).horizontalAdvance(call.caption) * 5 / 4;
        grid->addItem(new QSpacerItem(titleWidth + kTitleBarAllowance, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }
}
} // namespace

void BringBoxForward(QWidget* box)
{
    box->setWindowState(box->windowState() & ~Qt::WindowMinimized);
    box->show();
    box->raise();
    box->activateWindow();
    QApplication::alert(box); // urgent where it could not take the keyboard
}

namespace {

// Keeps a modeless box on screen while it is open: a window manager that minimises it anyway
// (a key of its own) gets it back at once, as the box is all that stands between the
// operator and the program going on.
class StayShown : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* box = static_cast<QWidget*>(watched);
        if (event->type() == QEvent::WindowStateChange && box->isMinimized())
            QMetaObject::invokeMethod(box, [box] { BringBoxForward(box); }, Qt::QueuedConnection);
        return false;
    }
};
} // namespace

void SetMessageBoxHandler(MessageBoxHandler handler) { Handler() = std::move(handler); }

MsgAnswer ShowMessageBox(QWidget* parent, const QString& text, const QString& caption, MsgIcon icon,
                         MsgButtons buttons)
{
    if (Handler())
        return Handler()(MessageBoxCall{text, caption, icon, buttons});

    QMessageBox box(parent);
    Configure(box, MessageBoxCall{text, caption, icon, buttons});
    switch (box.exec()) {
    case QMessageBox::Cancel: return MsgAnswer::Cancel;
    case QMessageBox::Yes: return MsgAnswer::Yes;
    case QMessageBox::No: return MsgAnswer::No;
    default: return buttons == MsgButtons::YesNo ? MsgAnswer::No : MsgAnswer::Ok;
    }
}

QWidget* ShowMessageBoxModeless(QWidget* owner, const MessageBoxCall& call, std::function<void()> onClosed)
{
    if (Handler()) {
        Handler()(call);
        onClosed();
        return nullptr;
    }
    auto* box = new QMessageBox(owner);
    Configure(*box, call);
    // Above every program's windows while open, with a close button and no minimise or
    // maximise button: a box that hides would leave its waiter waiting unseen. (A window
    // manager that draws the buttons all the same gets the box back, below.)
    box->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                        Qt::WindowStaysOnTopHint);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->installEventFilter(new StayShown(box));
    QObject::connect(box, &QMessageBox::finished, box, [onClosed = std::move(onClosed)] { onClosed(); });
    BringBoxForward(box);
    return box;
}

bool SetBoxDetail(QWidget* box, const QString& detail)
{
    auto* messageBox = qobject_cast<QMessageBox*>(box);
    if (!messageBox || messageBox->informativeText() == detail)
        return false;
    messageBox->setInformativeText(detail);
    return true;
}
