// Text placed the way the card face and the print page place it: a font's character cell is
// its em square (as in the Song and Hei faces the layout was made for), with the baseline at
// the ideographic em box's 88 %, so a cell height of n pixels gives lines n pixels apart.
#pragma once

#include <QPoint>
#include <QRect>
#include <QString>

class QPainter;

// The text with its cell's top-left corner at the point, unclipped.
void DrawTextAt(QPainter& painter, const QPoint& cellTopLeft, const QString& text);

// The text in the rectangle, clipped to it. flags: Qt::TextSingleLine or Qt::TextWordWrap
// (wrapped at word breaks and between ideographs), one horizontal alignment (left or
// centre) and one vertical (top, centre or bottom; centre and bottom place a single line).
void DrawTextIn(QPainter& painter, const QRect& rect, int flags, const QString& text);
