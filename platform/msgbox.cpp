// Message boxes through QMessageBox, or through a test's handler.
#include "msgbox.h"

#include <QMessageBox>

namespace {
// Both show functions consult this one handler. It is returned by reference so that
// SetMessageBoxHandler can replace it in place; while it is empty, real boxes are shown.
MessageBoxHandler& Handler()
{
    static MessageBoxHandler handler;
    return handler;
}

// Shared by the modal and modeless paths so that both look alike. Neither switch has a default, so
// a new icon or button set needs its own case here.
void Configure(QMessageBox& box, const MessageBoxCall& call)
{
    box.setText(call.text);
    box.setWindowTitle(call.caption);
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
}
} // namespace

void SetMessageBoxHandler(MessageBoxHandler handler) { Handler() = std::move(handler); }

MsgAnswer ShowMessageBox(QWidget* parent, const QString& text, const QString& caption, MsgIcon icon,
                         MsgButtons buttons)
{
    // Asked before any QMessageBox is built, so a handled call creates no widget.
    if (Handler())
        return Handler()(MessageBoxCall{text, caption, icon, buttons});

    QMessageBox box(parent);
    Configure(box, MessageBoxCall{text, caption, icon, buttons});
    switch (box.exec()) {
    case QMessageBox::Cancel: return MsgAnswer::Cancel;
    case QMessageBox::Yes: return MsgAnswer::Yes;
    case QMessageBox::No: return MsgAnswer::No;
    // With YesNo, any result other than Yes counts as No, so consent is never assumed.
    default: return buttons == MsgButtons::YesNo ? MsgAnswer::No : MsgAnswer::Ok;
    }
}

// Returns null when a handler answered. Otherwise the box deletes itself once closed, so the
// caller must neither delete it nor use the pointer after that.
QWidget* ShowMessageBoxModeless(QWidget* owner, const MessageBoxCall& call, std::function<void()> onClosed)
{
    if (Handler()) {
        Handler()(call);
        // Runs before this function returns, so whatever onClosed uses must be ready before the
        // call.
        onClosed();
        return nullptr;
    }
    auto* box = new QMessageBox(owner);
    Configure(*box, call);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    QObject::connect(box, &QMessageBox::finished, box, [onClosed = std::move(onClosed)] { onClosed(); });
    box->show();
    return box;
}
