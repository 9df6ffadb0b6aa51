// Where the card detail window and its two picture buttons go, and its rounded outline.
#pragma once

#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QSize>

// The window's fixed client size, whatever its template says.
constexpr int kCardDetailWidth = 684;
constexpr int kCardDetailHeight = 504;
// Width and height of the ellipses that round the corners.
constexpr int kCardDetailCornerEllipse = 30;

struct CardDetailButtonPlaces {
    QRect print;
    QRect close;
};

// The two 36 x 36 buttons near the bottom-right corner of a client of the given size.
CardDetailButtonPlaces CardDetailButtonPlacesFor(QSize client);

// The top-left corner that centres a window of the size over the owner's rectangle,
// moved inside the screen's available area where it would stick out.
QPoint CenteredTopLeft(const QRect& owner, QSize size, const QRect& screen);

// A rectangle from (0, 0) to the size with corners rounded by ellipses of the given size.
QRegion RoundedWindowRegion(QSize size, int ellipse);
