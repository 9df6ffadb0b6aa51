// The printed card's page geometry: positions fixed in tenths of a millimetre on the 85.6 x
// 54.0 mm card, converted to printer pixels at the printer's resolution.
#pragma once

#include "common/face/print_fields.h"

#include <QPoint>
#include <QRect>
#include <array>

// Offsets of the front and the back on the page, in tenths of a millimetre.
struct PrintOffsets {
    int xFront = 0, yFront = 0, xBack = 0, yBack = 0;
};

// Everything in printer pixels; positions relative to the side's origin.
struct CardPrintGeometry {
    QPoint frontOrigin; // from the top-left corner of the printable area
    QPoint backOrigin;
    QRect cardPicture;  // template picture, both sides
    QRect photo;        // front
    QPoint name;        // front, the name's cell top-left corner
    std::array<QRect, kPrintFieldCount> textBoxes; // sex to validity period; empty for name and number
    QRect firstGlyph;   // front, the ID number's first glyph
    int glyphStep = 0;  // from one glyph to the next
    int nameFontHeight = 0;
    int textFontHeight = 0;
};

// Tenths of a millimetre to pixels at dpi, truncating.
inline int TenthsToPixels(int dpi, int tenths)
{
    return dpi * tenths / 254;
}

CardPrintGeometry ComputeCardPrintGeometry(int dpiX, int dpiY, const PrintOffsets& offsets);
