// Draws the eleven ID-number glyphs and packs them into their slots.
#include "assets/glyph_file.h"

#include "assets/bmp_encode.h"

#include <QFont>
#include <QPainter>

namespace {

// 32 x 48 keeps the printed glyph's 2:3 shape; at 1 bit a glyph takes 254 bytes.
constexpr int kGlyphWidth = 32;
constexpr int kGlyphHeight = 48;

QImage DrawGlyph(char character)
{
    QImage image(kGlyphWidth, kGlyphHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(46);
    font.setBold(true);
    font.setStyleStrategy(QFont::NoAntialias);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(image.rect(), Qt::AlignCenter, QString(QChar(character)));
    return image;
}

} // namespace

std::string BuildGlyphFile()
{
    std::string file(kGlyphFileSize, '\0');
    const char characters[kGlyphCount + 1] = "0123456789X";
    for (int glyph = 0; glyph < kGlyphCount; ++glyph) {
        const std::string bmp = EncodeBmp1(DrawGlyph(characters[glyph]));
        file.replace(glyph * kGlyphSlotSize, bmp.size(), bmp);
    }
    return file;
}
