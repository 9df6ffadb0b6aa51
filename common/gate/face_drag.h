// Moving a window without a caption by dragging its face: once the pointer has moved past
// the drag distance with the left button held, the window follows it, keeping the face's
// point that was pressed under the pointer. A press alone starts nothing, so a plain click
// never moves the window.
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
    bool m_bFollowing = false; // past the drag distance: the window follows the pointer
    QPoint m_ptPress;          // global pointer position of the press
    QPoint m_ptOffset;         // pointer position less the window's
};
