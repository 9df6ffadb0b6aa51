// Where everything of the card face goes for a given client size: units, bevels, the
// headline, label and value places, the photo box and the two areas the station repaints.
// Pure integer arithmetic with truncating division, done exactly as the formulas place it.
#pragma once

#include <QPoint>
#include <QRect>
#include <array>

// Rectangles here are QRects built from (left, top, right, bottom) with the right and
// bottom edges exclusive, so width() == right - left.
QRect RectFromEdges(int left, int top, int right, int bottom);

// A one-pixel frame: the top and left edges in the first colour, the right and bottom
// edges in the second.
struct Bevel {
    QRect box; // position and size
    bool raised; // true: light (192) top/left, dark (128) bottom/right
};

// A text placed either at a point (its cell's top-left corner) or in a rectangle with
// the alignment of its flags.
struct TextPlace {
    enum Kind { AtPoint, InRect } kind;
    QPoint point;
    QRect rect;
    int flags; // Qt::AlignmentFlag | Qt::TextFlag combination for InRect
};

// A text at a point, and in a rectangle given by its edges with Qt alignment flags.
TextPlace PlaceAt(int x, int y);
TextPlace PlaceIn(int left, int top, int right, int bottom, int flags);

// The nine labels and eight values in drawing order.
enum CardLabel { LabelName, LabelSex, LabelNation, LabelBirth, LabelAddress, LabelIdNumber,
                 LabelIssuer, LabelValidPeriod, LabelLatestAddress, kCardLabelCount };
enum CardValue { ValueName, ValueSex, ValueNation, ValueBirthDate, ValueAddress, ValueIssuer,
                 ValueValidPeriod, ValueLatestAddress, kCardValueCount };

struct CardFaceLayout {
    int r = 0, e = 0, k = 0, c = 0;
    // Character-cell heights of the four fonts.
    int headline1Height = 0, headline2Height = 0, labelHeight = 0, valueHeight = 0;
    Bevel outerBevel, innerBevel;
    TextPlace headline1, headline2;
    std::array<TextPlace, kCardLabelCount> labels;
    std::array<TextPlace, kCardValueCount> values;
    QRect photoBox;
    TextPlace idNumber;
    TextPlace status;
    QRect statusArea;
    QRect cardArea;
};

CardFaceLayout ComputeCardFaceLayout(int width, int height);
