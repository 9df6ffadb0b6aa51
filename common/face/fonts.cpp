// Font substitution and cell-height fonts.
#include "common/face/fonts.h"

#include <QFontInfo>
#include <algorithm>

void InstallFontSubstitutions()
{
    QFont::insertSubstitution(QStringLiteral("宋体"), QStringLiteral("Noto Serif CJK SC"));
    QFont::insertSubstitution(QStringLiteral("黑体"), QStringLiteral("Noto Sans CJK SC"));
}

QFont CellHeightFont(const QString& face, int cellHeight, QFont::Weight weight)
{
    QFont font(face);
    // A zero height would ask for the default size; tiny windows still get a 1-pixel font.
    font.setPixelSize(std::max(1, cellHeight));
    font.setWeight(weight);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

int EmPixels(const QFont& font)
{
    return font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
}

QFont HalfWidthLatinFont(const QFont& font)
{
    QFont latin(font);
    latin.setFamily(QStringLiteral("Noto Sans Mono CJK SC"));
    return latin;
}

bool IsHalfWidthChar(QChar c)
{
    return c.unicode() >= 0x20 && c.unicode() < 0x7F;
}
