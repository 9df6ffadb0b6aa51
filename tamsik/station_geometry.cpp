// Size modes, toolbar place and window outline of the main window.
#include "tamsik/station_geometry.h"

#include "common/gate/card_detail_geometry.h"

namespace {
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
    return {client.width() - kToolbarRightOffset, client.height() - kToolbarHeight, kToolbarWidth, kToolbarHeight};
}

QRegion RoundedWindowRegion(const QSize& size)
{
    return RoundedWindowRegion(size, kCornerEllipse);
}
