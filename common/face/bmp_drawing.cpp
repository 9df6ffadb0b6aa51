// BMP files and glyphs onto a painter, read through a read-only mapping of the file.
#include "common/face/bmp_drawing.h"

#include "platform/gbk.h"
#include "assets/glyph_file.h"
#include "common/face/print_geometry.h"

#include <QFile>
#include <QPaintDevice>
#include <QPainter>
#include <cstring>

namespace {

// Decodes BMP data straight from a read-only file mapping and paints it. Both file functions open,
// check the size, map, decode and unmap, and each decoded QImage holds its own pixels instead of
// pointing into the mapping. The colour-keyed copy touches no file and works on an image already
// in memory.
QImage DecodeBmp(const uchar* bytes, qint64 size)
{
    return QImage::fromData(bytes, static_cast<int>(size), "BMP");
}

} // namespace

int DrawBmpFile(QPainter& painter, int x, int y, int w, int h, const char* gbkPath)
{
    QFile file(PathFromGbk(gbkPath));
    if (!file.open(QIODevice::ReadOnly))
        return kBmpCannotOpen;
    const qint64 size = file.size();
    if (size == 0)
        return kBmpEmpty;
    uchar* view = file.map(0, size);
    if (view == nullptr)
        return kBmpCannotMap;
    const QImage picture = DecodeBmp(view, size);
    // The decoded picture no longer needs the mapping, so releasing it here covers both returns
    // below.
    file.unmap(view);
    if (picture.isNull())
        return kBmpNoPicture;
    painter.drawImage(QRect(x, y, w == 0 ? picture.width() : w, h == 0 ? picture.height() : h), picture);
    return kBmpDrawn;
}

int DrawIdDigits(QPainter& painter, const char* text, const char* gbkPath)
{
    QFile file(PathFromGbk(gbkPath));
    if (!file.open(QIODevice::ReadOnly) || file.size() < kGlyphFileSize)
        return 0;
    uchar* view = file.map(0, kGlyphFileSize);
    if (view == nullptr)
        return 0;

    const QPaintDevice* device = painter.device();
    const CardPrintGeometry geometry = ComputeCardPrintGeometry(device->logicalDpiX(), device->logicalDpiY(), {});
    QRect glyphBox = geometry.firstGlyph;
    for (const char* c = text; *c != '\0'; ++c) {
        const int glyph = GlyphIndex(*c);
        if (glyph < 0)
            break;
        const QImage picture = DecodeBmp(view + glyph * kGlyphSlotSize, kGlyphSlotSize);
        // A slot that does not decode leaves a gap: the box still moves one step, so later digits
        // keep their places.
        if (!picture.isNull())
            painter.drawImage(glyphBox, picture);
        glyphBox.translate(geometry.glyphStep, 0);
    }
    file.unmap(view);
    return 1;
}

void DrawColorKeyed(QPainter& painter, int x, int y, int w, int h, const QImage& source, int xs, int ys,
                    int ws, int hs, QRgb key)
{
    const bool oneToOne = ws == 0 || hs == 0 || (ws == w && hs == h);
    QImage area = source.copy(xs, ys, oneToOne ? w : ws, oneToOne ? h : hs);
    // Stretching comes before the key test and must not blend neighbours: a smooth filter would
    // mix key and picture colours into shades that the exact comparison misses.
    if (!oneToOne)
        area = area.scaled(w, h, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    area = area.convertToFormat(QImage::Format_ARGB32);
    // Alpha is left out of the match: a key of 0x00FEFEFE becomes 0xFFFEFEFE, as does a source
    // pixel of that colour.
    const QRgb keyColour = qRgb(qRed(key), qGreen(key), qBlue(key));
    for (int row = 0; row < area.height(); ++row) {
        QRgb* line = reinterpret_cast<QRgb*>(area.scanLine(row));
        for (int col = 0; col < area.width(); ++col)
            if ((line[col] | 0xFF000000) == keyColour)
                line[col] = 0; // fully transparent
    }
    painter.drawImage(QPoint(x, y), area);
}
