// Face dragging for the station window and the card detail window.
#include "common/gate/face_drag.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

FaceDrag::FaceDrag(QWidget* window) : QObject(window), m_window(window)
{
    window->installEventFilter(this);
}

bool FaceDrag::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: Press(*static_cast<QMouseEvent*>(event)); break;
        case QEvent::MouseMove: Move(*static_cast<QMouseEvent*>(event)); break;
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
                m_bPressed = m_bFollowing = false;
            break;
        default: break;
        }
    }
    return false;
}

void FaceDrag::Press(const QMouseEvent& event)
{
    if (event.button() != Qt::LeftButton)
        return;
    m_bPressed = true;
    m_bFollowing = false;
    m_ptPress = event.globalPosition().toPoint();
    m_ptOffset = m_ptPress - m_window->pos();
}

void FaceDrag::Move(const QMouseEvent& event)
{
    if (!m_bPressed || !(event.buttons() & Qt::LeftButton))
        return;
    const QPoint at = event.globalPosition().toPoint();
    if (!m_bFollowing && (at - m_ptPress).manhattanLength() < QApplication::startDragDistance())
        return;
    // The window follows the pointer itself, from where the press was: a move handed to the
    // window manager past the drag distance would start from there and lag behind.
    m_bFollowing = true;
    m_window->move(at - m_ptOffset);
}
