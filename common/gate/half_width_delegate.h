// A list cell painter that sets the cell's text as the card face does: Latin characters half
// an em wide, ideographs a full em, so a column laid out for the Song face holds an
// 18-character ID number or a full date whole.
#pragma once

#include <QStyledItemDelegate>

class HalfWidthDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
