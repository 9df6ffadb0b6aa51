// The style draws the cell without its text (background, selection, focus); the text
// follows with the half-width drawing, in the colour the style would have used.
#include "common/gate/half_width_delegate.h"

#include "common/face/text_drawing.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <algorithm>
#include <cmath>

namespace {

QStyle* StyleOf(const QWidget* widget)
{
    return widget ? widget->style() : QApplication::style();
}

// The margin the style keeps on either side of a cell's text.
int TextMargin(const QWidget* widget)
{
    return StyleOf(widget)->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
}

} // namespace

// As wide as the text set half-width, so a list scrolls to its end instead of cutting it.
QSize HalfWidthDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    QSize hint = QStyledItemDelegate::sizeHint(option, index);
    const int textWidth = int(std::ceil(HalfWidthTextWidth(cell.font, cell.text)));
    hint.setWidth(std::max(hint.width(), textWidth + 2 * TextMargin(cell.widget) + 2));
    if (const auto* view = qobject_cast<const QAbstractItemView*>(cell.widget); view && m_width == RowWidth::View)
        hint.setWidth(std::min(hint.width(), view->viewport()->width()));
    return hint;
}

void HalfWidthDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    const QString text = cell.text;
    cell.text.clear();
    const QWidget* widget = cell.widget;
    QStyle* style = StyleOf(widget);
    style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);

    const int margin = TextMargin(widget);
    const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &cell, widget)
                               .adjusted(margin, 0, -margin, 0);
    const QPalette::ColorGroup group = !(cell.state & QStyle::State_Enabled) ? QPalette::Disabled
                                       : (cell.state & QStyle::State_Active) ? QPalette::Normal
                                                                              : QPalette::Inactive;
    const QPalette::ColorRole role =
        (cell.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text;
    painter->save();
    painter->setFont(cell.font);
    painter->setPen(cell.palette.color(group, role));
    DrawTextElided(*painter, textRect, text);
    painter->restore();
}
