// The only ways the read worker reaches the station window. The window implements them
// with queued calls into its own thread: none of them may wait for the window thread,
// because that thread may itself be waiting for the worker to end (ReadCycleThread::Stop).
#pragma once

#include "common/gate/msgbox.h"

#include <QRect>
#include <functional>

// The listed holder's warning, as the worker asks for it: the window tells it from the
// card checks' notices by this text (it then shows what security knows of the hit).
inline QString BlacklistWarningText() { return QStringLiteral("此人已被列入黑名单。"); }

class ReadCycleWindow {
public:
    virtual ~ReadCycleWindow() = default;

    // A card was found and is being read: drop the photo on display.
    virtual void PostCardFound() = 0;
    // A new photo is ready: reload it from the record's photoPath.
    virtual void PostCardRead() = 0;
    // Repaint this area of the client (client coordinates, with erasing) soon.
    virtual void Invalidate(const QRect& area) = 0;
    // Show the window normally if it is minimised.
    virtual void Restore() = 0;
    // Show the box as the window's own, non-modal, and call onClosed once it has been closed
    // (by the operator, or by the window as it stops the worker). onClosed stays valid after
    // the worker has ended.
    virtual void ShowWarning(const MessageBoxCall& box, std::function<void()> onClosed) = 0;
    // The open box asks again to be seen: shown, raised, given the keyboard where the
    // session allows, or marked urgent.
    virtual void AskForAttention() = 0;
};
