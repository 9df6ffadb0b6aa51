// A list cell painter that sets the cell's text as the card face does: Latin characters half
// an em wide, ideographs a full em, so a column laid out for the Song face holds an
// 18-character ID number or a full date whole.
#pragma once

#include <QStyledItemDelegate>

class HalfWidthDelegate : public QStyledItemDelegate {
public:
    // How wide a row is: as its text (the view scrolls to its end), or as the view, the
    // text set narrower to fit (down to 85 %, cut with "..." only past that).
    enum class RowWidth { Text, View };

    explicit HalfWidthDelegate(QObject* parent, RowWidth width = RowWidth::Text)
        : QStyledItemDelegate(parent), m_width(width)
    {
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    RowWidth m_width;
};
