// The first and last page buttons and the page number box.
#include "norlen/page_jump.h"

#include <algorithm>

#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace {

QToolButton* MakeEndButton(const QString& text, const QString& tip, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setToolTip(tip);
    // A click here leaves the keyboard where it was.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

PageJump::PageJump(QWidget* parent)
    : QWidget(parent),
      m_btnFirst(MakeEndButton(QStringLiteral("|◀"), QStringLiteral("首页 (Home)"), this)),
      m_editPage(new QLineEdit(this)),
      m_pageRange(new QIntValidator(1, 1, m_editPage)),
      m_staticCount(new QLabel(this)),
      m_btnLast(MakeEndButton(QStringLiteral("▶|"), QStringLiteral("末页 (End)"), this))
{
    m_editPage->setAlignment(Qt::AlignRight);
    m_editPage->setToolTip(QStringLiteral("页码：输入后按回车"));
    m_editPage->setValidator(m_pageRange);
    m_staticCount->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    connect(m_btnFirst, &QToolButton::clicked, this, &PageJump::firstPage);
    connect(m_btnLast, &QToolButton::clicked, this, &PageJump::lastPage);
    m_editPage->installEventFilter(this);
    // Starts with no pages: the box and the count are blank and the controls are disabled until a
    // result is shown.
    ShowPage(0, 0);
}

bool PageJump::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_editPage || event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return QWidget::eventFilter(watched, event);
    // Blank text converts to 0, so Enter in an empty box sends no page. The upper bound is not
    // tested here; the number goes out as typed.
    const int page = m_editPage->text().toInt();
    if (page >= 1)
        emit pageTyped(page);
    // Enter is consumed even when no page was sent. Passed on, it would travel from the line edit
    // to the dialog, which could press its default button.
    return true;
}

void PageJump::ShowPage(int page, int pageCount)
{
    const bool any = pageCount > 0;
    // With no pages the range stays 1 to 1 rather than turning into 1 to 0, whose top is below its
    // bottom.
    m_pageRange->setRange(1, std::max(pageCount, 1));
    m_editPage->setText(any ? QString::number(page) : QString());
    m_staticCount->setText(any ? QStringLiteral("/%1").arg(pageCount) : QString());
    // A single page still shows as 1 and /1, but is disabled because there is nowhere to jump.
    for (QWidget* control : std::initializer_list<QWidget*>{m_btnFirst, m_editPage, m_btnLast})
        control->setEnabled(pageCount > 1);
}

// First button, number box, count, last button, the count as wide as its text needs.
void PageJump::resizeEvent(QResizeEvent*)
{
    const int h = height();
    const int button = h + h / 2;
    const int count = std::max(m_staticCount->fontMetrics().horizontalAdvance(QStringLiteral("/000000")), h);
    // The box gets what the others leave, but at least a square. The 4 is a 2 pixel gap at either
    // end: width 240, height 24 and a count of 50 give buttons of 36 and a box of 114, from 38 to
    // 152; the count ends at 202 and the last button starts at 204.
    const int edit = std::max(width() - 2 * button - count - 4, h);
    m_btnFirst->setGeometry(0, 0, button, h);
    m_editPage->setGeometry(button + 2, 0, edit, h);
    m_staticCount->setGeometry(button + 2 + edit, 0, count, h);
    m_btnLast->setGeometry(width() - button, 0, button, h);
}
