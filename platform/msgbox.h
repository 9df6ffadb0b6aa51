// The one message box of the suite. Tests replace the box with a handler that records
// what would have been shown and answers in the user's place.
#pragma once

#include <QString>
#include <functional>

class QWidget;

enum class MsgIcon { None, Information, Warning, Error, Question };
enum class MsgButtons { Ok, OkCancel, YesNo };
enum class MsgAnswer { Ok, Cancel, Yes, No };

// Shows a modal box with the text, caption, icon and buttons; returns the button pressed.
MsgAnswer ShowMessageBox(QWidget* parent, const QString& text, const QString& caption,
                         MsgIcon icon = MsgIcon::None, MsgButtons buttons = MsgButtons::Ok);

struct MessageBoxCall {
    QString text;
    QString caption;
    MsgIcon icon;
    MsgButtons buttons;
};
using MessageBoxHandler = std::function<MsgAnswer(const MessageBoxCall&)>;

// Installs a handler that answers every box instead of showing it; an empty handler
// restores the real box.
void SetMessageBoxHandler(MessageBoxHandler handler);

// Shows the box without an owner and without blocking (call it on the window thread);
// onClosed runs once the operator has closed it, or at once when a handler answers it.
void ShowMessageBoxModeless(const MessageBoxCall& call, std::function<void()> onClosed);
