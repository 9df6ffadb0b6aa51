// Draws text lines by hand with QTextLayout so that lines and alignment follow the cell
// height rather than the substitute faces' taller line spacing, and Latin runs are set in
// the half-width face.
#include "common/face/text_drawing.h"

#include "common/face/fonts.h"

#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace {

// How far a single line may be set narrower than its width before its end is cut off.
constexpr double kNarrowestSetting = 0.85;

// Ideographic em box of the CJK faces: 880 of 1000 units above the baseline.
constexpr double kCellAscentRatio = 0.88;

int CellAscent(const QFont& font)
{
    return static_cast<int>(std::lround(EmPixels(font) * kCellAscentRatio));
}

// Every run of Latin characters in the half-width face.
QList<QTextLayout::FormatRange> HalfWidthRuns(const QString& text, const QFont& font)
{
    QList<QTextLayout::FormatRange> runs;
    QTextCharFormat latin;
    latin.setFont(HalfWidthLatinFont(font), QTextCharFormat::FontPropertiesAll);
    for (int i = 0; i < text.size();) {
        if (!IsHalfWidthChar(text[i])) {
            ++i;
            continue;
        }
        const int start = i;
        while (i < text.size() && IsHalfWidthChar(text[i]))
            ++i;
        runs.append({start, i - start, latin});
    }
    return runs;
}

// Lays the text out in lines of the given width (one line without wrapping). Advances are
// the faces' design widths, not rounded per glyph, so half an em stays half an em.
int LayOut(QTextLayout& layout, int lineWidth, QTextOption::WrapMode wrap)
{
    QTextOption option;
    option.setWrapMode(wrap);
    option.setUseDesignMetrics(true);
    layout.setTextOption(option);
    layout.setFormats(HalfWidthRuns(layout.text(), layout.font()));
    layout.beginLayout();
    int lines = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(lineWidth); // without wrapping the one line takes all the text
        ++lines;
    }
    layout.endLayout();
    return lines;
}

// Draws the laid-out lines from the cell top of the first, each line a cell lower.
void DrawLines(QPainter& painter, QTextLayout& layout, int lines, int left, int top, int alignWidth)
{
    const int ascent = CellAscent(layout.font());
    const int cell = EmPixels(layout.font());
    for (int i = 0; i < lines; ++i) {
        QTextLine line = layout.lineAt(i);
        const int x = alignWidth > 0 ? left + (alignWidth - static_cast<int>(line.naturalTextWidth())) / 2 : left;
        line.setPosition(QPointF(x, top + i * cell + ascent - line.ascent()));
    }
    layout.draw(&painter, QPointF(0, 0));
}

constexpr int kUnboundedWidth = 1 << 20;

} // namespace

void DrawTextAt(QPainter& painter, const QPoint& cellTopLeft, const QString& text)
{
    if (text.isEmpty())
        return;
    QTextLayout layout(text, painter.font(), painter.device());
    const int lines = LayOut(layout, kUnboundedWidth, QTextOption::NoWrap);
    DrawLines(painter, layout, lines, cellTopLeft.x(), cellTopLeft.y(), 0);
}

void DrawTextIn(QPainter& painter, const QRect& rect, int flags, const QString& text)
{
    if (text.isEmpty() || rect.isEmpty())
        return;
    const QFont& font = painter.font();
    const int cell = EmPixels(font);
    QTextLayout layout(text, font, painter.device());
    const QTextOption::WrapMode wrap = !(flags & Qt::TextWordWrap)   ? QTextOption::NoWrap
                                       : (flags & Qt::TextWrapAnywhere) ? QTextOption::WrapAtWordBoundaryOrAnywhere
                                                                        : QTextOption::WordWrap;
    const int lines = LayOut(layout, rect.width(), wrap);

    // Vertical placement of the first cell: centre and bottom place the block of lines.
    int top = rect.top();
    if (flags & Qt::AlignBottom)
        top = rect.bottom() + 1 - lines * cell;
    else if (flags & Qt::AlignVCenter)
        top = rect.top() + (rect.height() - lines * cell) / 2;

    painter.save();
    painter.setClipRect(rect, Qt::IntersectClip);
    DrawLines(painter, layout, lines, rect.left(), top, (flags & Qt::AlignHCenter) ? rect.width() : 0);
    painter.restore();
}

double HalfWidthTextWidth(const QFont& font, const QString& text)
{
    QTextLayout layout(text, font);
    LayOut(layout, kUnboundedWidth, QTextOption::NoWrap);
    return layout.lineAt(0).naturalTextWidth();
}

void DrawTextElided(QPainter& painter, const QRect& rect, const QString& text)
{
    if (text.isEmpty() || rect.isEmpty())
        return;
    const int flags = Qt::TextSingleLine | Qt::AlignLeft | Qt::AlignVCenter;
    const QFont& font = painter.font();
    const double width = HalfWidthTextWidth(font, text);
    if (width <= rect.width()) {
        DrawTextIn(painter, rect, flags, text);
        return;
    }
    // Set a little narrower first, so a text just too wide is shown whole; only what still
    // does not fit at the narrowest loses its end to the dots.
    const double scale = std::max(kNarrowestSetting, rect.width() / width);
    const int room = int(rect.width() / scale);
    QString shown = text;
    if (width > room) {
        const QString dots = QStringLiteral("...");
        int keep = int(text.size());
        while (keep > 0 && HalfWidthTextWidth(font, text.left(keep) + dots) > room)
            --keep;
        shown = text.left(keep) + dots;
    }
    painter.save();
    painter.translate(rect.left(), 0);
    painter.scale(scale, 1.0);
    DrawTextIn(painter, QRect(0, rect.top(), room, rect.height()), flags, shown);
    painter.restore();
}
