// Where a drawn ID number's ink ends: the rightmost dark column of the number's line,
// searched from its point up to (not into) the given right edge.
#pragma once

#include <QImage>
#include <QPoint>

// -1 when the line holds no dark pixel.
inline int LastInkColumn(const QImage& image, QPoint from, int lineHeight, int rightEdge)
{
    int lastInk = -1;
    for (int x = from.x(); x < rightEdge; ++x)
        for (int y = from.y(); y < from.y() + lineHeight; ++y)
            if (qGray(image.pixel(x, y)) < 80)
                lastInk = x;
    return lastInk;
}
