// The frame drawn as four one-pixel fills; the top and left edges stop one pixel short
// of the far corners, which belong to the bottom and right edges.
#include "common/face/frame_3d.h"

#include <QPainter>

void DrawFrame3d(QPainter& painter, const QRect& box, const QColor& topLeft, const QColor& bottomRight)
{
    const int x = box.x(), y = box.y(), w = box.width(), h = box.height();
    painter.fillRect(x, y, w - 1, 1, topLeft);
    painter.fillRect(x, y, 1, h - 1, topLeft);
    painter.fillRect(x + w - 1, y, 1, h, bottomRight);
    painter.fillRect(x, y + h - 1, w, 1, bottomRight);
}
