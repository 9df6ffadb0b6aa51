// Draws the background, the two card templates and the banner with plain shapes and text.
#include "assets/card_pictures.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace {

// Paints the suite's larger pictures, each on a new white canvas of fixed size. The layers go on
// in order, and each covers the one before: colour wash and waves, then edge or seal, then the
// texts, and on the two templates the specimen stamp last. The templates share CardCanvas for
// their lower layers and then open a painter of their own for the rest. Positions are plain
// pixels, so a changed picture size in the header means checking the coordinates here too.
const QColor kLabelBlue(30, 90, 150);
const QColor kSpecimenRed(200, 20, 20, 110);

QFont SansFont(int pixels, bool bold = false)
{
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    // Sizes are in pixels, not points, so the text keeps its proportion to the picture whatever
    // the screen's resolution.
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

QImage Canvas(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

// Soft diagonal colour wash with fine interlaced waves, the look of security printing.
void DrawGuilloche(QPainter& p, const QRectF& area, const QColor& from, const QColor& to, const QColor& wave)
{
    QLinearGradient wash(area.topLeft(), area.bottomRight());
    wash.setColorAt(0, from);
    wash.setColorAt(1, to);
    p.fillRect(area, wash);
    p.setPen(QPen(wave, 1));
    p.setBrush(Qt::NoBrush);
    // The area is 24 steps high, but 28 waves are drawn, from two steps above the top, because a
    // wave swings up to 1.6 + 0.6 = 2.2 steps from its base and would otherwise leave bare
    // patches. What falls outside the picture is cut off by its edge; nothing clips to the area
    // itself.
    const qreal step = area.height() / 24;
    for (int line = 0; line < 28; ++line) {
        QPainterPath path;
        const qreal base = area.top() + (line - 2) * step;
        for (int x = 0; x <= area.width(); x += 4) {
            // The slow wave moves on by 0.45 radians from line to line while the fast one is the
            // same for all. Neighbours therefore come as near as about 0.3 of a step and part to
            // about 1.7, but never cross.
            const qreal y = base + step * 1.6 * qSin(x / 37.0 + line * 0.45) + step * 0.6 * qSin(x / 11.0);
            if (x == 0)
                path.moveTo(area.left() + x, y);
            else
                path.lineTo(area.left() + x, y);
        }
        p.drawPath(path);
    }
}

void DrawCardEdge(QPainter& p, int width, int height)
{
    p.setPen(QPen(QColor(150, 160, 170), 3));
    p.setBrush(Qt::NoBrush);
    // Half of the 3-pixel pen falls outside the path, so the inset of 1.5 keeps the whole stroke
    // in the picture.
    p.drawRoundedRect(QRectF(1.5, 1.5, width - 3, height - 3), 30, 30);
}

// A card-sized canvas with its security print and rounded edge, ready for the labels.
QImage CardCanvas(const QColor& from, const QColor& to, const QColor& wave)
{
    QImage image = Canvas(kTemplateWidth, kTemplateHeight);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    DrawGuilloche(p, image.rect(), from, to, wave);
    DrawCardEdge(p, kTemplateWidth, kTemplateHeight);
    return image;
}

// Render hints belong to the painter, not the picture, so the second painter opened on a card
// canvas needs them set again.
void Smooth(QPainter& p)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
}

void DrawSpecimenStamp(QPainter& p, int width, int height)
{
    p.save();
    // With the origin moved to the centre first, the rotation turns the text about the middle of
    // the card, and the text box is given relative to that point. At a height of 540 the letters
    // are 77 pixels and the box 270 high.
    p.translate(width / 2.0, height / 2.0);
    p.rotate(-18);
    p.setFont(SansFont(height / 7, true));
    p.setPen(kSpecimenRed);
    p.drawText(QRectF(-width / 2.0, -height / 4.0, width, height / 2.0), Qt::AlignCenter,
               QStringLiteral("样本 SPECIMEN"));
    p.restore();
}

// Text with the top of its em square at y, as the printed values are placed.
void Label(QPainter& p, int x, int y, const QString& text)
{
    // drawText takes the baseline, so y is moved down by 0.88 of the letter size: 26 pixels give
    // 23, and a label at y 85 stands on 108. The font must have been set in pixels, as SansFont
    // does, since pixelSize is -1 for one set in points.
    p.drawText(QPointF(x, y + qRound(p.font().pixelSize() * 0.88)), text);
}

// A generic round seal: rings and a five-pointed star, no real emblem.
void DrawSeal(QPainter& p, const QPointF& centre, qreal radius)
{
    p.setPen(QPen(QColor(190, 30, 30), radius / 12));
    p.setBrush(QColor(250, 225, 150));
    p.drawEllipse(centre, radius, radius);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(centre, radius * 0.78, radius * 0.78);
    QPolygonF star;
    for (int i = 0; i < 10; ++i) {
        // Ten corners, 36 degrees apart, alternate between tip and notch. The first is at -90
        // degrees, which points up because y grows downwards; for a radius of 90 the tips lie 54
        // from the centre and the notches 21.6.
        const qreal angle = -M_PI / 2 + i * M_PI / 5;
        const qreal r = (i % 2 == 0) ? radius * 0.6 : radius * 0.24;
        star << centre + QPointF(r * qCos(angle), r * qSin(angle));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(200, 30, 30));
    p.drawPolygon(star);
}

} // namespace

QImage BackgroundPicture()
{
    QImage image = Canvas(kBackgroundWidth, kBackgroundHeight);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    DrawGuilloche(p, image.rect(), QColor(236, 244, 250), QColor(250, 240, 236), QColor(200, 215, 230));
    return image;
}

QImage FrontTemplatePicture()
{
    QImage image = CardCanvas(QColor(232, 244, 240), QColor(246, 238, 226), QColor(190, 220, 210));
    QPainter p(&image);
    Smooth(p);

    // Labels sit left of where the printed values go (values at x 170, 340, 290, 370).
    p.setPen(kLabelBlue);
    p.setFont(SansFont(26));
    Label(p, 60, 85, QStringLiteral("姓 名"));
    Label(p, 60, 155, QStringLiteral("性 别"));
    Label(p, 250, 155, QStringLiteral("民 族"));
    Label(p, 60, 217, QStringLiteral("出 生"));
    Label(p, 240, 217, QStringLiteral("年"));
    Label(p, 330, 217, QStringLiteral("月"));
    Label(p, 410, 217, QStringLiteral("日"));
    Label(p, 60, 285, QStringLiteral("住 址"));
    Label(p, 60, 455, QStringLiteral("公民身份号码"));

    // Where the photo goes.
    p.setPen(QPen(QColor(170, 190, 200), 2, Qt::DashLine));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(535, 80, 260, 320));

    // Stamped after the labels and the photo frame so that it lies across them; its alpha of 110
    // lets them show through.
    DrawSpecimenStamp(p, kTemplateWidth, kTemplateHeight);
    return image;
}

QImage BackTemplatePicture()
{
    QImage image = CardCanvas(QColor(240, 236, 250), QColor(236, 248, 240), QColor(215, 205, 230));
    QPainter p(&image);
    Smooth(p);
    DrawSeal(p, QPointF(150, 150), 90);

    p.setPen(Qt::black);
    p.setFont(SansFont(44, true));
    p.drawText(QRectF(280, 60, 540, 80), Qt::AlignCenter, QStringLiteral("中华人民共和国"));
    p.setFont(SansFont(72, true));
    p.drawText(QRectF(280, 150, 540, 110), Qt::AlignCenter, QStringLiteral("居民身份证"));

    // Labels left of the issuing authority (365, 390) and the validity period (365, 460).
    p.setPen(kLabelBlue);
    p.setFont(SansFont(26));
    Label(p, 220, 395, QStringLiteral("签发机关"));
    Label(p, 220, 465, QStringLiteral("有效期限"));

    DrawSpecimenStamp(p, kTemplateWidth, kTemplateHeight);
    return image;
}

QImage BannerPicture()
{
    QImage image = Canvas(kBannerWidth, kBannerHeight);
    QPainter p(&image);
    Smooth(p);
    DrawGuilloche(p, image.rect(), QColor(30, 80, 150), QColor(70, 140, 200), QColor(90, 140, 200));
    DrawSeal(p, QPointF(40, kBannerHeight / 2.0), 24);
    p.setPen(Qt::white);
    p.setFont(SansFont(28, true));
    // The text box starts right of the seal, which ends near x 65, and stops 10 pixels before the
    // right edge.
    p.drawText(QRectF(80, 0, kBannerWidth - 90, kBannerHeight), Qt::AlignVCenter | Qt::AlignLeft,
               QStringLiteral("居民身份证阅读器"));
    return image;
}
