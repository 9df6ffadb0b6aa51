// A one-pixel three-dimensional frame on the edge of a rectangle: top and left edges in
// one colour, bottom and right edges in the other.
#pragma once

#include <QColor>
#include <QRect>

class QPainter;

void DrawFrame3d(QPainter& painter, const QRect& box, const QColor& topLeft, const QColor& bottomRight);
