// Size modes, toolbar place and window outline of the main window.
#include "tamsik/station_geometry.h"

#include "common/gate/card_detail_geometry.h"

#include <algorithm>

namespace {
// Stateless geometry for the main window: a screen width gives a size mode, the mode a window
// size, and the size the client area and outline. The toolbar is placed in client coordinates, a
// warning box in screen coordinates.
constexpr int kToolbarRightOffset = 289;
constexpr int kToolbarWidth = 234;
constexpr int kToolbarHeight = 39;
constexpr int kCornerEllipse = 50;
constexpr int kBorder = 1;
} // namespace

int SizeModeForScreenWidth(int screenWidth)
{
    if (screenWidth <= 640)
        return kSizeModeSmall;
    if (screenWidth >= 1024)
        return kSizeModeLarge;
    return kSizeModeMedium;
}

QSize WindowSizeOfMode(int mode)
{
    switch (mode) {
    case kSizeModeSmall: return {456, 336};
    case kSizeModeLarge: return {912, 672};
    default: return {684, 504};
    }
}

QRect ClientRectOf(const QSize& window)
{
    return QRect(kBorder, kBorder, window.width() - 2 * kBorder, window.height() - 2 * kBorder);
}

QRect ToolbarRect(const QSize& client)
{
    // For the medium window the client is 682 x 502, so the toolbar starts at (393, 463).
    return {client.width() - kToolbarRightOffset, client.height() - kToolbarHeight, kToolbarWidth, kToolbarHeight};
}

QRegion RoundedWindowRegion(const QSize& size)
{
    return RoundedWindowRegion(size, kCornerEllipse);
}

QPoint WarningTopLeft(const QRect& station, const QSize& box, const QRect& screen)
{
    const auto inside = [&](const QPoint& at) { return screen.contains(QRect(at, box)); };
    // QRect's right() is the last column inside, hence the + 1. The max keeps the upper bound from
    // falling below the lower, which std::clamp forbids; a box wider than the screen starts at its
    // left edge.
    const auto clampX = [&](int x) { return std::clamp(x, screen.left(), std::max(screen.left(), screen.right() + 1 - box.width())); };
    const auto clampY = [&](int y) { return std::clamp(y, screen.top(), std::max(screen.top(), screen.bottom() + 1 - box.height())); };
    const int centreX = clampX(station.center().x() - box.width() / 2);
    const int centreY = clampY(station.center().y() - box.height() / 2);
    // The first place wholly on the screen wins.
    for (const QPoint at : {QPoint(centreX, station.bottom() + 1), QPoint(centreX, station.top() - box.height()),
                            QPoint(station.right() + 1, centreY), QPoint(station.left() - box.width(), centreY)})
        if (inside(at))
            return at;
    // The face's rows down to the address end at 6r + (19r)/2 of the client (r = H / 24).
    const QRect client = ClientRectOf(station.size()).translated(station.topLeft());
    // Large window: client height 670, r = 27, so the box starts 162 + 256 = 418 rows down, or
    // higher if the screen ends too soon.
    const int r = client.height() / 24;
    return QPoint(centreX, clampY(client.top() + 6 * r + (19 * r) / 2));
}
