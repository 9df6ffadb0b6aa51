// The pager's two arrow buttons and its arrow keys.
#include "norlen/page_arrows.h"

#include <QKeyEvent>
#include <QToolButton>

namespace {
QToolButton* MakeArrow(Qt::ArrowType arrow, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setArrowType(arrow);
    // The button never takes the keyboard, so arrow and page keys reach PageArrows::keyPressEvent
    // instead of stopping at a button.
    button->setFocusPolicy(Qt::NoFocus);
    // Holding the mouse down repeats clicked, so one press can turn several pages, each through
    // the lambda connected in the constructor.
    button->setAutoRepeat(true);
    return button;
}
}

PageArrows::PageArrows(QWidget* parent)
    : QWidget(parent), m_btnLeft(MakeArrow(Qt::LeftArrow, this)), m_btnRight(MakeArrow(Qt::RightArrow, this))
{
    // The Tab key or a click gives it the focus for the arrow keys.
    setFocusPolicy(Qt::StrongFocus);
    connect(m_btnLeft, &QToolButton::clicked, this, [this] {
        setFocus(Qt::MouseFocusReason);
        emit previousPage();
    });
    connect(m_btnRight, &QToolButton::clicked, this, [this] {
        setFocus(Qt::MouseFocusReason);
        emit nextPage();
    });
}

void PageArrows::resizeEvent(QResizeEvent*)
{
    const int half = width() / 2;
    m_btnLeft->setGeometry(0, 0, half, height());
    // The right arrow takes the remainder, not a second half, so an odd width leaves no gap: 61
    // pixels split into 30 and 31.
    m_btnRight->setGeometry(half, 0, width() - half, height());
}

void PageArrows::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_PageUp:
        emit previousPage();
        break;
    case Qt::Key_Right:
    case Qt::Key_PageDown:
        emit nextPage();
        break;
    case Qt::Key_Home:
        emit firstPage();
        break;
    case Qt::Key_End:
        emit lastPage();
        break;
    default:
        // Other keys must go on to the base class, which ignores them so that the parent window
        // can still act on them, as a dialog does on Escape.
        QWidget::keyPressEvent(event);
    }
}
