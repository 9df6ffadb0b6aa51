// The card face geometry from the client size.
#include "common/face/card_face_layout.h"

#include <Qt>

// Turns a client size into the places, font heights and repaint areas of the card face. Rows are
// measured in r, a 24th of the height, and columns in c, counted from a margin e that itself
// follows the height. Rectangles are given by exclusive edges but stored by size, so a right edge
// of 20 yields right() == 19.
QRect RectFromEdges(int left, int top, int right, int bottom)
{
    return QRect(left, top, right - left, bottom - top);
}

namespace {

constexpr int kSingleBottomCenter = Qt::TextSingleLine | Qt::AlignBottom | Qt::AlignHCenter;
constexpr int kSingleVCenterCenter = Qt::TextSingleLine | Qt::AlignVCenter | Qt::AlignHCenter;
constexpr int kSingleBottom = Qt::TextSingleLine | Qt::AlignBottom | Qt::AlignLeft;
constexpr int kSingleVCenter = Qt::TextSingleLine | Qt::AlignVCenter | Qt::AlignLeft;
constexpr int kWordBreak = Qt::TextWordWrap | Qt::AlignTop | Qt::AlignLeft;

} // namespace

TextPlace PlaceAt(int x, int y)
{
    return {TextPlace::AtPoint, QPoint(x, y), QRect(), 0};
}

TextPlace PlaceIn(int left, int top, int right, int bottom, int flags)
{
    return {TextPlace::InRect, QPoint(), RectFromEdges(left, top, right, bottom), flags};
}

CardFaceLayout ComputeCardFaceLayout(int W, int H)
{
    CardFaceLayout l;
    // For 800 x 600: r = 25, e = 1800 / 126 = 14, k = 772 and c = 21, each quotient truncated.
    const int r = l.r = H / 24;
    const int e = l.e = (72 * r) / 126;
    const int k = l.k = W - 2 * e;
    const int c = l.c = k / 36;

    l.headline1Height = (26 * r) / 14;
    l.headline2Height = (32 * r) / 14;
    l.labelHeight = (16 * r) / 14;
    l.valueHeight = (18 * r) / 14;

    // The outer frame lies one pixel outside the inner on every side: at 800 x 600 they span 18 to
    // 782 and 19 to 781 across.
    l.outerBevel = {QRect(e + c / 4 - 1, 6 * r + r / 2 - 5, k - c / 2 + 2, 16 * r - r / 2 + 6), true};
    l.innerBevel = {QRect(e + c / 4, 6 * r + r / 2 - 4, k - c / 2, 16 * r - r / 2 + 4), false};

    l.headline1 = PlaceIn(e + 5 * c, 0, W, 3 * r, kSingleBottomCenter);
    l.headline2 = PlaceIn(e + 5 * c, 3 * r, W, 6 * r, kSingleVCenterCenter);

    // Multiplying before halving keeps the half rows: with r = 25, (5 * r) / 2 is 62, while 5 * (r
    // / 2) would be 60.
    const int row2 = 6 * r + (5 * r) / 2;
    const int addressTop = 6 * r + (11 * r) / 2;
    const int idRow = 6 * r + (19 * r) / 2;
    const int issuerTop = 6 * r + (21 * r) / 2;
    const int validBottom = 6 * r + (27 * r) / 2;

    // Every enum entry needs a place here, since TextPlace gives its kind and flags no default.
    // PermitFace and ForeignerFace reuse some points and rectangles, so changing a place between
    // PlaceAt and PlaceIn would hand them empty coordinates.
    l.labels[LabelName] = PlaceAt(e + c, 7 * r);
    l.labels[LabelSex] = PlaceAt(e + c, row2);
    l.labels[LabelNation] = PlaceAt(e + 10 * c, row2);
    l.labels[LabelBirth] = PlaceAt(e + c, 10 * r);
    l.labels[LabelAddress] = PlaceAt(e + c, addressTop);
    l.labels[LabelIdNumber] = PlaceAt(e + c, idRow);
    l.labels[LabelIssuer] = PlaceIn(e + c, issuerTop, e + 8 * c, 18 * r, kSingleBottom);
    l.labels[LabelValidPeriod] = PlaceIn(e + c, 18 * r, e + 8 * c, validBottom, kSingleVCenter);
    l.labels[LabelLatestAddress] = PlaceIn(e + c, validBottom, e + 8 * c, 22 * r, kSingleVCenter);

    l.values[ValueName] = PlaceAt(e + 5 * c, 7 * r);
    l.values[ValueSex] = PlaceAt(e + 5 * c, row2);
    l.values[ValueNation] = PlaceAt(e + 15 * c, row2);
    l.values[ValueBirthDate] = PlaceAt(e + 5 * c, 10 * r);
    // Ends one column short of the photo box, 572 against 593 at 800 x 600.
    l.values[ValueAddress] = PlaceIn(e + 5 * c, addressTop, e + (3 * k) / 4 - c, idRow, kWordBreak);
    l.values[ValueIssuer] = PlaceIn(e + 7 * c, issuerTop, W - e - c, 18 * r, kSingleBottom);
    l.values[ValueValidPeriod] = PlaceIn(e + 7 * c, 18 * r, W - e - c, validBottom, kSingleVCenter);
    l.values[ValueLatestAddress] = PlaceIn(e + 7 * c, validBottom, W - e - c, 22 * r, kWordBreak);

    l.photoBox = QRect(e + (3 * k) / 4, 7 * r, k / 4 - e, 9 * r);
    l.idNumber = PlaceAt(e + 12 * c, idRow);
    l.status = PlaceIn(e + c, 22 * r + 5, W - e - c, H, kSingleVCenter);

    l.statusArea = RectFromEdges(0, 22 * r, W - W / 4, H);
    l.cardArea = RectFromEdges(e + c, 7 * r, W - e, H);
    return l;
}
