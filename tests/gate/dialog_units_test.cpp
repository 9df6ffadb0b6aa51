// Dialog units to pixels, and the detail window's placement arithmetic.
#include "common/gate/card_detail_geometry.h"
#include "common/gate/dialog_units.h"

#include <QFont>
#include <gtest/gtest.h>

TEST(DialogUnitsTest, MulDivRoundsHalvesAwayFromZero)
{
    struct Case {
        int a, b, c, expected;
    };
    const Case cases[] = {{49, 6, 4, 74}, {63, 13, 8, 102}, {14, 13, 8, 23}, {5, 1, 2, 3},
                          {-5, 1, 2, -3}, {-3, 1, 4, -1},   {0, 7, 4, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(MulDivRound(c.a, c.b, c.c), c.expected) << c.a << "*" << c.b << "/" << c.c;
}

TEST(DialogUnitsTest, TemplateRectangleConvertsPositionAndSizeApart)
{
    // 8-point dialog fonts commonly measure 6 x 13 base units.
    const DialogBaseUnits units{6, 13};
    EXPECT_EQ(DialogRectToPixels(49, 63, 56, 14, units), QRect(74, 102, 84, 23));
    // 7 du at 13/8 is 11.375 and 42 du is 68.25: the size is not right - left of the edges.
    EXPECT_EQ(DialogRectToPixels(7, 42, 36, 14, units), QRect(11, 68, 54, 23));
    EXPECT_EQ(DialogSizeToPixels(118, 86, units), QSize(177, 140));
}

// The Song face's base units: the em (the cell height) down, half an em (every Latin
// letter's width, rounded to whole pixels) across, whatever face draws the font here.
TEST(DialogUnitsTest, BaseUnitsAreTheSongFacesEmAndHalfEm)
{
    struct Case {
        int points;
        DialogBaseUnits expected;
    };
    for (const Case& c : {Case{8, {6, 11}}, Case{9, {6, 12}}, Case{10, {7, 13}}, Case{12, {8, 16}}}) {
        const DialogBaseUnits units = DialogBaseUnitsOf(QFont(QStringLiteral("宋体"), c.points));
        EXPECT_EQ(units, c.expected) << c.points << " pt: " << units.x << " x " << units.y;
    }
    QFont pixels(QStringLiteral("宋体"));
    pixels.setPixelSize(25);
    EXPECT_EQ(DialogBaseUnitsOf(pixels), (DialogBaseUnits{13, 25}));
}

TEST(CardDetailGeometryTest, ButtonsSitAtTheBottomRight)
{
    const CardDetailButtonPlaces places = CardDetailButtonPlacesFor(QSize(kCardDetailWidth, kCardDetailHeight));
    EXPECT_EQ(places.print, QRect(576, 466, 36, 36));
    EXPECT_EQ(places.close, QRect(612, 466, 36, 36));
}

TEST(CardDetailGeometryTest, CentresOverTheOwnerInsideTheScreen)
{
    const QRect screen(0, 0, 1280, 800);
    const QSize size(684, 504);
    EXPECT_EQ(CenteredTopLeft(QRect(100, 50, 1000, 700), size, screen), QPoint(258, 148));
    EXPECT_EQ(CenteredTopLeft(QRect(-400, -300, 200, 100), size, screen), QPoint(0, 0));
    EXPECT_EQ(CenteredTopLeft(QRect(1200, 700, 200, 200), size, screen), QPoint(596, 296));
}

TEST(CardDetailGeometryTest, OutlineIsRoundedAtEveryCorner)
{
    const QRegion outline = RoundedWindowRegion(QSize(684, 504), 30);
    for (QPoint corner : {QPoint(0, 0), QPoint(683, 0), QPoint(0, 503), QPoint(683, 503)})
        EXPECT_FALSE(outline.contains(corner)) << corner.x() << "," << corner.y();
    for (QPoint inside : {QPoint(15, 0), QPoint(0, 15), QPoint(342, 252), QPoint(683, 252), QPoint(342, 503)})
        EXPECT_TRUE(outline.contains(inside)) << inside.x() << "," << inside.y();
}
