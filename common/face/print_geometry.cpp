// Page geometry of the printed card.
#include "common/face/print_geometry.h"

// Converts x lengths with the horizontal and y lengths with the vertical resolution, so unequal
// resolutions keep the card's shape. The offsets move only the two origins.
CardPrintGeometry ComputeCardPrintGeometry(int dpiX, int dpiY, const PrintOffsets& offsets)
{
    const auto px = [dpiX](int tenths) { return TenthsToPixels(dpiX, tenths); };
    const auto py = [dpiY](int tenths) { return TenthsToPixels(dpiY, tenths); };
    // The height holds three lines of the 3 mm text: at 600 dpi, 212 pixels against 3 x 70.
    const auto textBox = [&](int x, int y) { return QRect(px(x), py(y), px(350), py(90)); };

    CardPrintGeometry g;
    g.frontOrigin = QPoint(px(offsets.xFront), py(offsets.yFront));
    g.backOrigin = QPoint(px(offsets.xBack), py(offsets.yBack));
    g.cardPicture = QRect(0, 0, px(856), py(540));
    g.photo = QRect(px(535), py(80), px(260), py(320));
    g.name = QPoint(px(170), py(80));
    g.textBoxes[PrintSex] = textBox(170, 150);
    g.textBoxes[PrintNation] = textBox(340, 150);
    g.textBoxes[PrintBirthYear] = textBox(170, 212);
    g.textBoxes[PrintBirthMonth] = textBox(290, 212);
    g.textBoxes[PrintBirthDay] = textBox(370, 212);
    g.textBoxes[PrintAddress] = textBox(170, 280);
    g.textBoxes[PrintIssuer] = textBox(365, 390);
    g.textBoxes[PrintValidPeriod] = textBox(365, 460);
    g.firstGlyph = QRect(px(300), py(450), px(20), py(30));
    // Truncated separately, so the step is exactly glyph width plus gap: 11 + 47 = 58 at 600 dpi,
    // where px(25) gives 59.
    g.glyphStep = px(5) + px(20);
    g.nameFontHeight = py(32);
    g.textFontHeight = py(30);
    return g;
}
