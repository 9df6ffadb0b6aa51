// Face dragging for the station window and the card detail window.
#include "face_drag.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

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
    if (!m_bFollowing) {
        if ((at - m_ptPress).manhattanLength() < QApplication::startDragDistance())
            return;
        // The window first catches up with the pointer's way past the drag distance, so the
        // window manager's move keeps the face under the pointer where it was pressed.
        m_window->move(at - m_ptOffset);
        if (m_window->windowHandle() && m_window->windowHandle()->startSystemMove()) {
            m_bPressed = false; // the window manager has the pointer until the release
            return;
        }
        m_bFollowing = true;
    }
    m_window->move(at - m_ptOffset);
}
