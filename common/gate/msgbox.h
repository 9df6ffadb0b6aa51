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

// Shows the box as a window of its owner, without blocking (call it on the window thread):
// a window running its own modal loop still lets its boxes take input. The box stands above
// every program's windows, takes the keyboard (or asks for attention where the window
// manager refuses it), has no minimise button and comes back if minimised. onClosed runs once the box has been closed, or at once when
// a handler answers it. Returns the box (null when a handler answered); it deletes itself
// once closed.
QWidget* ShowMessageBoxModeless(QWidget* owner, const MessageBoxCall& call, std::function<void()> onClosed);

// Shows the box again, raises it and gives it the keyboard (or marks it urgent).
void BringBoxForward(QWidget* box);

// Sets the smaller text under a shown box's message (empty: none); the box grows to hold it.
// True when the text changed.
bool SetBoxDetail(QWidget* box, const QString& detail);
