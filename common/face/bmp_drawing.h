// Pictures on the print page: BMP files stretched into place, the ID number from its glyph
// file, and a copy that lets one colour of the source show what lies beneath.
#pragma once

#include <QImage>
#include <QRgb>

class QPainter;

enum DrawBmpResult {
    kBmpDrawn = 1,
    kBmpCannotOpen = 2,
    kBmpEmpty = 3,
    kBmpCannotMap = 4,
    kBmpNoPicture = 5, // the mapped bytes hold no readable BMP picture
};

// Stretches the whole picture of the BMP file (GBK path) to (x, y, w, h); a width or height
// of 0 takes the picture's own. Scaling picks the nearest pixel, as a printer driver does.
int DrawBmpFile(QPainter& painter, int x, int y, int w, int h, const char* gbkPath);

// Draws the ID number glyph by glyph from the glyph file at the number's place on the card
// front, sized for the painter's device resolution; the first character other than "0" to
// "9" and "X" ends it. Returns 1, or 0 when the file is missing or shorter than 5632 bytes.
int DrawIdDigits(QPainter& painter, const char* text, const char* gbkPath);

// Copies the w x h area of source at (xs, ys) to (x, y), leaving the destination unchanged
// wherever the source pixel has the key colour. With (ws, hs) equal to (w, h), or either of
// them 0, the copy is one to one; otherwise the source area ws x hs is stretched to w x h.
void DrawColorKeyed(QPainter& painter, int x, int y, int w, int h, const QImage& source, int xs, int ys,
                    int ws, int hs, QRgb key);

// The photo's background colour that lets the card template show through.
constexpr QRgb kPhotoKeyColour = 0xFFFEFEFE; // (254, 254, 254)
