// Paints the card face in one pass, in the order the layers cover each other.
#include "common/face/card_face.h"

#include "common/face/card_kind_face.h"

#include "common/face/fonts.h"
#include "common/face/frame_3d.h"
#include "platform/gbk.h"
#include "assets/resources.h"
#include "common/face/text_drawing.h"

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

// A text that must stay whole: wrapped in its rectangle (inside a word only where the word
// is wider than the rectangle) at the largest font that fits.
void DrawFittedText(QPainter& painter, const QRect& rect, int maxHeight, const QString& text)
{
    const QFont font = painter.font();
    painter.setFont(FaceFont(FittingCellHeight(text, rect.size(), maxHeight, SmallestFittedHeight(maxHeight))));
    DrawTextIn(painter, rect, Qt::TextWordWrap | Qt::TextWrapAnywhere | Qt::AlignTop | Qt::AlignLeft, text);
    painter.setFont(font);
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

// The status line's rectangle, ending where a control over it begins (the station's
// toolbar, in every size): the text wraps there onto as many lines as it needs, at the
// largest font that keeps it whole, down to two thirds of the value font; only a text too
// long even then is set narrower and cut at its end.
void DrawStatus(QPainter& painter, const TextPlace& place, const QRect& cover, const QString& text, int maxHeight)
{
    if (cover.isEmpty() || !cover.intersects(place.rect)) {
        DrawPlacedText(painter, place, text);
        return;
    }
    QRect rect = place.rect;
    rect.setRight(std::min(rect.right(), cover.left() - 1));
    const int smallest = SmallestFittedHeight(maxHeight);
    const int height = FittingCellHeight(text, rect.size(), maxHeight, smallest);
    const QFont font = painter.font();
    painter.setFont(FaceFont(height));
    if (TextFitsAt(text, rect.size(), height))
        DrawTextIn(painter, rect, Qt::TextWordWrap | Qt::TextWrapAnywhere | Qt::AlignVCenter | Qt::AlignLeft, text);
    else
        DrawTextElided(painter, rect, text);
    painter.setFont(font);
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

    const KindFace face = FaceOfRecord(record, layout);
    painter.setPen(kTextColor);
    painter.setFont(FaceFont(layout.headline1Height));
    DrawPlacedText(painter, layout.headline1, face.headline1);
    painter.setFont(FaceFont(layout.headline2Height));
    DrawPlacedText(painter, layout.headline2, face.headline2);

    painter.setPen(kLabelColor);
    painter.setFont(FaceFont(layout.labelHeight));
    for (const FaceText& label : face.labels)
        DrawPlacedText(painter, label.place, label.text);

    painter.setPen(kTextColor);
    painter.setFont(FaceFont(layout.valueHeight));
    for (const FaceText& value : face.values) {
        if (value.fit)
            DrawFittedText(painter, value.place.rect, layout.valueHeight, value.text);
        else
            DrawPlacedText(painter, value.place, value.text);
    }

    if (variant == CardFaceVariant::Station)
        DrawStationPhoto(painter, layout.photoBox, photo, blacklisted);
    else
        DrawDetailPhoto(painter, layout.photoBox, record, photo, blacklisted);

    DrawPlacedText(painter, layout.idNumber, FieldText(record.idNumber));

    if (variant == CardFaceVariant::Station && status != nullptr) {
        painter.setPen(kStatusColor);
        DrawStatus(painter, layout.status, statusCover, QStringFromGbk(std::string_view(status, strnlen(status, 128))),
                   layout.valueHeight);
    }

    painter.restore();
    return {layout.statusArea, layout.cardArea, layout.headline1.rect.united(layout.headline2.rect)};
}
