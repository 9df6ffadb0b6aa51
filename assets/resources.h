// The suite's icons and bitmaps, drawn in code and looked up by their resource numbers.
#pragma once

#include <QIcon>
#include <QImage>
#include <QPixmap>

enum ResourceId {
    kIconApp = 128,        // window icon of the three programs
    kIconBlacklistMark = 130, // detail window's blacklist mark: red circle crossed by a bar
    kIconYearNode = 151,   // record viewer's tree: year
    kIconMonthNode = 152,  // record viewer's tree: month
    kIconQuery = 196,      // station toolbar: record viewer
    kIconConfig = 197,     // station toolbar: configuration
    kIconMinimize = 198,   // station toolbar: minimise
    kIconPrint = 199,      // station toolbar: print
    kIconExit = 200,       // station toolbar: exit
    kIconBlacklist = 203,  // station toolbar: blacklist manager, and the station's mark
    kBitmapExit = 129,     // detail window's close button, 48 x 48
    kBitmapPrint = 131,    // detail window's print button, 48 x 48
    kBitmapBanner = 166,   // configuration dialog's banner
};

// The icon drawn at size x size pixels; a null image for an id that names no icon.
QImage ResourceIconImage(int id, int size);

// The icon at 16, 32 and 48 pixels; a null icon for an id that names no icon.
QIcon ResourceIcon(int id);

// The bitmap at its own size; a null pixmap for an id that names no bitmap.
QImage ResourceBitmapImage(int id);
QPixmap ResourceBitmap(int id);
