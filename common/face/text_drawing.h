// Text placed the way the card face and the print page place it: a font's character cell is
// its em square (as in the Song and Hei faces the layout was made for), with the baseline at
// the ideographic em box's 88 %, so a cell height of n pixels gives lines n pixels apart.
// Latin characters advance exactly half an em and ideographs a full em, as in those faces.
#pragma once

#include <QPoint>
#include <QRect>
#include <QString>

class QFont;
class QPainter;

// The text with its cell's top-left corner at the point, unclipped.
void DrawTextAt(QPainter& painter, const QPoint& cellTopLeft, const QString& text);

// The text in the rectangle, clipped to it. flags: Qt::TextSingleLine or Qt::TextWordWrap
// (wrapped at word breaks and between ideographs; with Qt::TextWrapAnywhere also inside a
// word wider than the rectangle), one horizontal alignment (left or
// centre) and one vertical (top, centre or bottom; centre and bottom place the lines as a
// block, as they place a single line).
void DrawTextIn(QPainter& painter, const QRect& rect, int flags, const QString& text);

// One line of text, left-aligned and vertically centred in the rectangle. A text too wide
// for it is set narrower, down to 85 % of its width, and ends in "..." where even that is too
// wide (as a list control shows its cells); the beginning always shows.
void DrawTextElided(QPainter& painter, const QRect& rect, const QString& text);

// The width of a single line of the text in the font, with the advances above.
double HalfWidthTextWidth(const QFont& font, const QString& text);
