// Draws text lines by hand with QTextLayout so that lines and alignment follow the cell
// height rather than the substitute faces' taller line spacing.
#include "text_drawing.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>
#include <cmath>

namespace {

// Ideographic em box of the CJK faces: 880 of 1000 units above the baseline.
constexpr double kCellAscentRatio = 0.88;

int CellHeight(const QFont& font)
{
    return font.pixelSize() > 0 ? font.pixelSize() : QFontMetrics(font).height();
}

int CellAscent(const QFont& font)
{
    return static_cast<int>(std::lround(CellHeight(font) * kCellAscentRatio));
}

} // namespace

void DrawTextAt(QPainter& painter, const QPoint& cellTopLeft, const QString& text)
{
    if (!text.isEmpty())
        painter.drawText(QPoint(cellTopLeft.x(), cellTopLeft.y() + CellAscent(painter.font())), text);
}

void DrawTextIn(QPainter& painter, const QRect& rect, int flags, const QString& text)
{
    if (text.isEmpty() || rect.isEmpty())
        return;
    const QFont& font = painter.font();
    const int cell = CellHeight(font);
    const bool wrap = (flags & Qt::TextWordWrap) != 0;

    QTextLayout layout(text, font, painter.device());
    QTextOption option;
    option.setWrapMode(wrap ? QTextOption::WordWrap : QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(rect.width()); // without wrapping the one line takes all the text
        ++lines;
    }
    layout.endLayout();

    // Vertical placement of the first cell: centre and bottom are for single lines.
    int top = rect.top();
    if (flags & Qt::AlignBottom)
        top = rect.bottom() + 1 - cell;
    else if (flags & Qt::AlignVCenter)
        top = rect.top() + (rect.height() - cell) / 2;

    for (int i = 0; i < lines; ++i) {
        QTextLine line = layout.lineAt(i);
        int left = rect.left();
        if (flags & Qt::AlignHCenter)
            left += (rect.width() - static_cast<int>(line.naturalTextWidth())) / 2;
        const int baseline = top + i * cell + CellAscent(font);
        line.setPosition(QPointF(left, baseline - line.ascent()));
    }

    painter.save();
    painter.setClipRect(rect, Qt::IntersectClip);
    layout.draw(&painter, QPointF(0, 0));
    painter.restore();
}
