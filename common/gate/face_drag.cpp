// Face dragging for the station window and the card detail window.
#include "face_drag.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

void FaceDrag::Press(const QWidget& window, const QMouseEvent& event)
{
    if (event.button() != Qt::LeftButton)
        return;
    m_bPressed = true;
    m_bFollowing = false;
    m_ptPress = event.globalPosition().toPoint();
    m_ptOffset = m_ptPress - window.pos();
}

void FaceDrag::Move(QWidget& window, const QMouseEvent& event)
{
    if (!m_bPressed || !(event.buttons() & Qt::LeftButton))
        return;
    const QPoint at = event.globalPosition().toPoint();
    if (!m_bFollowing) {
        if ((at - m_ptPress).manhattanLength() < QApplication::startDragDistance())
            return;
        if (window.windowHandle() && window.windowHandle()->startSystemMove()) {
            m_bPressed = false; // the window manager has the pointer until the release
            return;
        }
        m_bFollowing = true;
    }
    window.move(at - m_ptOffset);
}

void FaceDrag::Release(const QMouseEvent& event)
{
    if (event.button() == Qt::LeftButton)
        m_bPressed = m_bFollowing = false;
}
