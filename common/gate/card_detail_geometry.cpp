// Placement arithmetic of the card detail window.
#include "common/gate/card_detail_geometry.h"

#include <QPainterPath>
#include <QPolygon>
#include <algorithm>

// Works purely from the sizes passed in: a 684 x 504 client puts print at (576, 466) and close
// beside it at (612, 466).
CardDetailButtonPlaces CardDetailButtonPlacesFor(QSize client)
{
    const int cx = client.width(), cy = client.height();
    return {QRect(cx - 108, cy - 38, 36, 36), QRect(cx - 72, cy - 38, 36, 36)};
}

QPoint CenteredTopLeft(const QRect& owner, QSize size, const QRect& screen)
{
    int x = owner.x() + (owner.width() - size.width()) / 2;
    int y = owner.y() + (owner.height() - size.height()) / 2;
    // The left and top limits are applied last, so a window larger than the screen still shows its
    // top-left corner.
    x = std::max(screen.left(), std::min(x, screen.x() + screen.width() - size.width()));
    y = std::max(screen.top(), std::min(y, screen.y() + screen.height() - size.height()));
    return QPoint(x, y);
}

QRegion RoundedWindowRegion(QSize size, int ellipse)
{
    QPainterPath outline;
    // Radii are half the ellipse: 30 gives 15.
    outline.addRoundedRect(0, 0, size.width(), size.height(), ellipse / 2.0, ellipse / 2.0);
    return QRegion(outline.toFillPolygon().toPolygon());
}
