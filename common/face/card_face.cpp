// Paints the card face in one pass, in the order the layers cover each other.
#include "card_face.h"

#include "fonts.h"
#include "frame_3d.h"
#include "gbk.h"
#include "resources.h"
#include "text_drawing.h"

#include <QColor>
#include <QPainter>
#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

// The mark icons are drawn at the standard icon size, whatever the picture's own size.
constexpr int kMarkIconSize = 32;

const QColor kTextColor(0, 0, 0);
const QColor kLabelColor(32, 128, 160);
const QColor kStatusColor(128, 0, 64);
const QColor kLightEdge(192, 192, 192);
const QColor kDarkEdge(128, 128, 128);

// Fonts of the face: the Song face, bold. The character set of the original (GB2312 for
// the station, ANSI for the detail window) has no counterpart here: Qt picks glyphs by
// Unicode, so both variants draw the same letters.
QFont FaceFont(int cellHeight)
{
    return CellHeightFont(QStringLiteral("宋体"), cellHeight, QFont::Bold);
}

QString FieldText(const char* gbk, size_t size)
{
    return QStringFromGbk(std::string_view(gbk, strnlen(gbk, size)));
}

template <size_t N>
QString FieldText(const char (&gbk)[N])
{
    return FieldText(gbk, N);
}

void DrawBevel(QPainter& painter, const Bevel& bevel)
{
    if (bevel.raised)
        DrawFrame3d(painter, bevel.box, kLightEdge, kDarkEdge);
    else
        DrawFrame3d(painter, bevel.box, kDarkEdge, kLightEdge);
}

// At a point: the text cell's top-left corner at the point, never clipped. In a
// rectangle: aligned by the place's flags and clipped to the rectangle.
void DrawPlacedText(QPainter& painter, const TextPlace& place, const QString& text)
{
    if (place.kind == TextPlace::AtPoint)
        DrawTextAt(painter, place.point, text);
    else
        DrawTextIn(painter, place.rect, place.flags, text);
}

void DrawMark(QPainter& painter, const QRect& photoBox, int iconId)
{
    const QImage icon = ResourceIconImage(iconId, kMarkIconSize);
    if (!icon.isNull())
        painter.drawImage(photoBox.topLeft(), icon);
}

void DrawStationPhoto(QPainter& painter, const QRect& box, const QImage* photo, bool blacklisted)
{
    if (photo == nullptr || photo->isNull())
        return;
    painter.drawImage(box, *photo);
    if (blacklisted)
        DrawMark(painter, box, kIconBlacklist);
}

void DrawDetailPhoto(QPainter& painter, const QRect& box, const IdentityRecord& record,
                     CardPhotoCache* cache, bool blacklisted)
{
    if (cache != nullptr && cache->isNull() && record.photoPath[0] != '\0') {
        const QImage loaded(QString::fromStdString(PathFromGbk(record.photoPath).string()));
        // A failed load leaves the cache empty; the next paint tries again.
        if (!loaded.isNull())
            *cache = loaded.scaled(box.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    if (cache != nullptr && !cache->isNull())
        painter.drawImage(box.topLeft(), *cache);
    if (blacklisted)
        DrawMark(painter, box, kIconBlacklistMark);
}

// The status line's rectangle, ending where a control over it begins. In the small station
// window the toolbar covers most of the line: the text stays on one line there, set
// narrower or cut off at its end.
void DrawStatus(QPainter& painter, const TextPlace& place, const QRect& cover, const QString& text)
{
    if (cover.isEmpty() || !cover.intersects(place.rect)) {
        DrawPlacedText(painter, place, text);
        return;
    }
    QRect rect = place.rect;
    rect.setRight(std::min(rect.right(), cover.left() - 1));
    DrawTextElided(painter, rect, text);
}

} // namespace

CardFaceAreas DrawCardFace(QPainter& painter, const QRect& client, const IdentityRecord& record,
                           const QImage* background, QImage* photo, bool blacklisted,
                           const char* status, CardFaceVariant variant, const QRect& statusCover)
{
    const CardFaceLayout layout = ComputeCardFaceLayout(client.width(), client.height());
    painter.save();
    painter.setBackgroundMode(Qt::TransparentMode);

    if (background != nullptr && !background->isNull())
        painter.drawImage(QPoint(0, 0), *background, QRect(0, 0, client.width(), client.height()));

    DrawBevel(painter, layout.outerBevel);
    DrawBevel(painter, layout.innerBevel);

    painter.setPen(kTextColor);
    painter.setFont(FaceFont(layout.headline1Height));
    DrawPlacedText(painter, layout.headline1, QStringLiteral("中 华 人 民 共 和 国"));
    painter.setFont(FaceFont(layout.headline2Height));
    DrawPlacedText(painter, layout.headline2, QStringLiteral("居  民  身  份  证"));

    static const char16_t* const kLabels[kCardLabelCount] = {
        u"姓 名", u"性 别", u"民 族", u"出 生", u"住 址", u"公民身份证号码", u"签发机关", u"有效期限", u"最新地址"};
    painter.setPen(kLabelColor);
    painter.setFont(FaceFont(layout.labelHeight));
    for (int i = 0; i < kCardLabelCount; ++i)
        DrawPlacedText(painter, layout.labels[i], QString::fromUtf16(kLabels[i]));

    const QString values[kCardValueCount] = {
        FieldText(record.name),    FieldText(record.sex),    FieldText(record.nation),
        FieldText(record.birthDate), FieldText(record.address), FieldText(record.issuer),
        FieldText(record.validPeriod), FieldText(record.latestAddress)};
    painter.setPen(kTextColor);
    painter.setFont(FaceFont(layout.valueHeight));
    for (int i = 0; i < kCardValueCount; ++i)
        DrawPlacedText(painter, layout.values[i], values[i]);

    if (variant == CardFaceVariant::Station)
        DrawStationPhoto(painter, layout.photoBox, photo, blacklisted);
    else
        DrawDetailPhoto(painter, layout.photoBox, record, photo, blacklisted);

    DrawPlacedText(painter, layout.idNumber, FieldText(record.idNumber));

    if (variant == CardFaceVariant::Station && status != nullptr) {
        painter.setPen(kStatusColor);
        DrawStatus(painter, layout.status, statusCover,
                   QStringFromGbk(std::string_view(status, strnlen(status, 128))));
    }

    painter.restore();
    return {layout.statusArea, layout.cardArea};
}
