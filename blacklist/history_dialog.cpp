// The history window: a table of the number's events and the restore and close buttons.
#include "blacklist/history_dialog.h"

#include "platform/gbk.h"
#include "platform/gbk_qt.h"
#include "common/gate/half_width_delegate.h"

#include <QDateTime>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

// Turns a number's recorded events into a read-only table and lets the user close it or ask for a
// restore. HistoryRowTexts makes the cells of one event, and the constructor calls it once per
// event, keeping the order it was given. The window changes no list itself: its only answer is the
// dialog's result code, Accepted or Rejected.
std::vector<QString> HistoryRowTexts(const BlacklistEvent& event)
{
    const QString when = QDateTime::fromMSecsSinceEpoch(event.madeAtMs).toLocalTime().toString("yyyy-MM-dd HH:mm:ss");
    // The order must match the header labels set in the constructor, and there must be at least
    // kHistoryColumns texts, since the fill loop indexes them unchecked. The reason and desk label
    // are converted from GBK, while the login is read as UTF-8.
    return {when, event.added ? QStringLiteral("添加") : QStringLiteral("删除"),
            QStringFromGbk(BlacklistReasonOf(event.value)), QStringFromGbk(event.deskLabel),
            QString::fromStdString(event.login)};
}

CBlackListHistoryDlg::CBlackListHistoryDlg(QWidget* parent, const QString& number,
                                           const std::vector<BlacklistEvent>& events)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle(QStringLiteral("黑名单记录 - ") + number);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("身份证号码: ") + number, this));

    m_table = new QTableWidget(int(events.size()), kHistoryColumns, this);
    m_table->setHorizontalHeaderLabels({QStringLiteral("时间"), QStringLiteral("操作"), QStringLiteral("备注"),
                                        QStringLiteral("站点"), QStringLiteral("登录")});
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The view does not take ownership of a delegate, so the table is made its parent to have it
    // freed.
    m_table->setItemDelegate(new HalfWidthDelegate(m_table));
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    for (size_t row = 0; row < events.size(); ++row) {
        const std::vector<QString> texts = HistoryRowTexts(events[row]);
        for (int column = 0; column < kHistoryColumns; ++column)
            m_table->setItem(int(row), column, new QTableWidgetItem(texts[column]));
    }
    // Widths are measured from the cells, so this has to follow the fill loop.
    m_table->resizeColumnsToContents();
    m_table->setMinimumWidth(560);
    layout->addWidget(m_table);

    auto* buttons = new QDialogButtonBox(this);
    m_restore = buttons->addButton(QStringLiteral("恢复"), QDialogButtonBox::AcceptRole);
    // Only the last event counts: add, delete enables the button; add, delete, add leaves it
    // disabled, as the number is listed again. The empty check must come first, because back() on
    // an empty vector is undefined.
    m_restore->setEnabled(!events.empty() && !events.back().added);
    buttons->addButton(QStringLiteral("关闭"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}
