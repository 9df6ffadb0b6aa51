// Draws a portrait from ellipses and arcs: hair behind the head, clothes, neck, ears,
// face, hair in front, features, glasses.
#include "readersim/portrait.h"

#include "readersim/photo_mask.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// Paints a portrait back to front on a fixed 306 x 378 canvas, each shape covering part of the
// ones before it, so the order of calls in DrawPortrait decides what is seen. The helpers share
// one painter and leave their brush and pen set in it; the hair helpers rely on the caller having
// switched the outline off, while DrawFeatures sets its own pens. Most shapes are laid out about x
// = 153, the middle of both canvas and face.
constexpr int kWidth = 306;
constexpr int kHeight = 378;
const QRectF kFace(88, 90, 130, 165);

void DrawHairBehind(QPainter& p, const PortraitStyle& s)
{
    p.setBrush(s.hairColour);
    if (s.hair == HairStyle::Long)
        p.drawRoundedRect(QRectF(70, 80, 166, 230), 70, 60);
    // The bun spans y 40 to 95 and the front cap peaks near y 86, so the cap hides only its lower
    // edge.
    if (s.hair == HairStyle::Bun)
        p.drawEllipse(QRectF(123, 40, 60, 55));
}

void DrawHairFront(QPainter& p, const PortraitStyle& s)
{
    p.setBrush(s.hairColour);
    switch (s.hair) {
    case HairStyle::Short:
    case HairStyle::Long:
    case HairStyle::Bun: {
        QPainterPath cap;
        // One closed outline: over the top of the head, then back along the hairline to the
        // starting point.
        cap.moveTo(kFace.left() - 4, 165);
        cap.cubicTo(kFace.left() - 10, 60, kFace.right() + 10, 60, kFace.right() + 4, 165);
        cap.cubicTo(kFace.right() - 10, 120, 190, 125, 150, 118);
        cap.cubicTo(115, 125, kFace.left() + 8, 125, kFace.left() - 4, 165);
        p.drawPath(cap);
        break;
    }
    case HairStyle::Receding:
        // Qt counts angles in sixteenths of a degree, counterclockwise from three o'clock, so this
        // is the left half of its ellipse and the next call the right half of the other.
        p.drawChord(QRectF(kFace.left() - 6, 95, 30, 90), 90 * 16, 180 * 16);
        p.drawChord(QRectF(kFace.right() - 24, 95, 30, 90), 270 * 16, 180 * 16);
        break;
    case HairStyle::Curly:
        // Odd curls sit 10 higher and the middle five another 12: the centres run 105, 95, 93, 83
        // and so on, following the skull.
        for (int i = 0; i < 9; ++i)
            p.drawEllipse(QPointF(92 + i * 15, 105 - (i % 2) * 10 - (i > 1 && i < 7 ? 12 : 0)), 22, 22);
        break;
    }
}

void DrawFeatures(QPainter& p, const PortraitStyle& s)
{
    const QColor dark(40, 30, 30);
    p.setBrush(Qt::white);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(127, 170), 11, 7);
    p.drawEllipse(QPointF(179, 170), 11, 7);
    p.setBrush(dark);
    p.drawEllipse(QPointF(127, 170), 5, 5);
    p.drawEllipse(QPointF(179, 170), 5, 5);
    p.setPen(QPen(s.hairColour.darker(120), 4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(113, 153), QPointF(140, 150));
    p.drawLine(QPointF(166, 150), QPointF(193, 153));
    p.setPen(QPen(s.skin.darker(140), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(153, 178), QPointF(148, 205));
    p.drawLine(QPointF(148, 205), QPointF(158, 207));
    p.setPen(QPen(QColor(150, 60, 60), 4, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(QRectF(133, 212, 40, 16), 200 * 16, 140 * 16);
    if (s.glasses) {
        // Without this the lenses would be filled and hide the eyes. The bridge joins their inner
        // edges, 127 + 19 = 146 and 179 - 19 = 160.
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(30, 30, 30), 3));
        p.drawEllipse(QPointF(127, 170), 19, 16);
        p.drawEllipse(QPointF(179, 170), 19, 16);
        p.drawLine(QPointF(146, 168), QPointF(160, 168));
    }
}

} // namespace

QImage DrawPortrait(const PortraitStyle& s)
{
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    // Uses the constant that the photo mask tests for, so pixels left unpainted here have exactly
    // the key colour.
    image.fill(QColor(kPhotoBackgroundLevel, kPhotoBackgroundLevel, kPhotoBackgroundLevel));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    DrawHairBehind(p, s);
    p.setBrush(s.clothes);
    p.drawEllipse(QRectF(20, 300, 266, 200));
    p.setBrush(s.clothes.darker(130));
    p.drawPolygon(QPolygonF({QPointF(128, 300), QPointF(153, 345), QPointF(178, 300)}));
    p.setBrush(s.skin.darker(110));
    p.drawRect(QRectF(128, 235, 50, 70));
    p.setBrush(s.skin);
    // The ears come before the face, which then covers their inner part.
    p.drawEllipse(QRectF(kFace.left() - 14, 160, 28, 40));
    p.drawEllipse(QRectF(kFace.right() - 14, 160, 28, 40));
    p.drawEllipse(kFace);
    DrawHairFront(p, s);
    DrawFeatures(p, s);
    return image;
}
