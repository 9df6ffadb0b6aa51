// Moving a window without a caption by dragging its face: the window manager moves it
// once the pointer has moved past the drag distance with the left button held; where no
// window manager can, the window follows the pointer itself. A press alone starts
// nothing, since a move started on a press outlives a plain click and the window would
// then follow the pointer until the next click.
#pragma once

#include <QObject>
#include <QPoint>

class QMouseEvent;
class QWidget;

// Watches the window's mouse events (the window still gets them); owned by the window.
class FaceDrag : public QObject {
public:
    explicit FaceDrag(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Press(const QMouseEvent& event);
    void Move(const QMouseEvent& event);

    QWidget* const m_window;
    bool m_bPressed = false;   // the left button went down on the face
    bool m_bFollowing = false; // no window manager took the move: we move the window
    QPoint m_ptPress;          // global pointer position of the press
    QPoint m_ptOffset;         // pointer position less the window's
};
