// Moving a window without a caption by dragging its face: the window manager moves it
// once the pointer has moved past the drag distance with the left button held; where no
// window manager can, the window follows the pointer itself. A press alone starts
// nothing, since a move started on a press outlives a plain click and the window would
// then follow the pointer until the next click.
#pragma once

#include <QPoint>

class QMouseEvent;
class QWidget;

class FaceDrag {
public:
    void Press(const QWidget& window, const QMouseEvent& event);
    void Move(QWidget& window, const QMouseEvent& event);
    void Release(const QMouseEvent& event);

private:
    bool m_bPressed = false;   // the left button went down on the face
    bool m_bFollowing = false; // no window manager took the move: we move the window
    QPoint m_ptPress;          // global pointer position of the press
    QPoint m_ptOffset;         // pointer position less the window's
};
