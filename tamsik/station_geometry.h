// The main window's sizes: the three size modes, the mode a screen width starts in, the
// toolbar's place and the rounded window outline.
#pragma once

#include <QRect>
#include <QRegion>
#include <QSize>

constexpr int kSizeModeSmall = 1;
constexpr int kSizeModeMedium = 2;
constexpr int kSizeModeLarge = 3;

// Up to 640 pixels: small; 1024 and more: large; otherwise medium.
int SizeModeForScreenWidth(int screenWidth);

// 456 x 336, 684 x 504 or 912 x 672.
QSize WindowSizeOfMode(int mode);

// The client area inside the window's one-pixel border; the face is laid out in it.
QRect ClientRectOf(const QSize& window);

// 234 x 39 at 289 pixels from the right and 39 from the bottom of the client area, in
// client coordinates.
QRect ToolbarRect(const QSize& client);

// The window outline: the rectangle with corners rounded by 50 x 50 ellipses.
QRegion RoundedWindowRegion(const QSize& size);

// Where a warning of the size (its frame included) goes so that it leaves the holder's
// name, sex, nation, birth date and address on the station's face in view: below the
// station, else above it, beside it on the right or the left, where the screen has room;
// else over the lower part of the face, under the address. station: the window's screen
// rectangle; screen: the available area.
QPoint WarningTopLeft(const QRect& station, const QSize& box, const QRect& screen);
