// The card face layout against the three window sizes worked out by hand.
#include "common/face/card_face_layout.h"

#include <gtest/gtest.h>

namespace {

struct SizeCase {
    int width, height;
    int r, e, k, c;
    QRect photoBox;
};

class CardFaceLayoutSizes : public ::testing::TestWithParam<SizeCase> {};

// Runs once for each SizeCase in the list below.
TEST_P(CardFaceLayoutSizes, UnitsAndPhotoBox)
{
    const SizeCase& s = GetParam();
    const CardFaceLayout l = ComputeCardFaceLayout(s.width, s.height);
    EXPECT_EQ(l.r, s.r);
    EXPECT_EQ(l.e, s.e);
    EXPECT_EQ(l.k, s.k);
    EXPECT_EQ(l.c, s.c);
    EXPECT_EQ(l.photoBox, s.photoBox);
}

// In all three cases the photo box starts at y = 7r, is 9r high and ends at x = k. For 682 x 502
// that is 7 * 20 = 140, 9 * 20 = 180 and 506 + 154 = 660.
INSTANTIATE_TEST_SUITE_P(StationSizes, CardFaceLayoutSizes,
                         ::testing::Values(SizeCase{682, 502, 20, 11, 660, 18, QRect(506, 140, 154, 180)},
                                           SizeCase{454, 334, 13, 7, 440, 12, QRect(337, 91, 103, 117)},
                                           SizeCase{910, 670, 27, 15, 880, 24, QRect(675, 189, 205, 243)}));

TEST(CardFaceLayout, WorkedExampleAt682x502)
{
    const CardFaceLayout l = ComputeCardFaceLayout(682, 502);
    EXPECT_EQ(l.headline1Height, 37);
    EXPECT_EQ(l.headline2Height, 45);
    EXPECT_EQ(l.labelHeight, 22);
    EXPECT_EQ(l.valueHeight, 25);
    EXPECT_EQ(l.outerBevel.box, QRect(14, 125, 653, 316));
    EXPECT_TRUE(l.outerBevel.raised);
    // The sunken bevel lies one pixel inside the raised one on every side: 14 + 1 = 15 and 653 - 2
    // = 651.
    EXPECT_EQ(l.innerBevel.box, QRect(15, 126, 651, 314));
    EXPECT_FALSE(l.innerBevel.raised);

    EXPECT_EQ(l.labels[LabelName].kind, TextPlace::AtPoint);
    EXPECT_EQ(l.labels[LabelName].point, QPoint(29, 140));
    EXPECT_EQ(l.values[ValueName].point, QPoint(101, 140));
    EXPECT_EQ(l.values[ValueAddress].kind, TextPlace::InRect);
    EXPECT_EQ(l.values[ValueAddress].rect, RectFromEdges(101, 230, 488, 310));
    EXPECT_TRUE(l.values[ValueAddress].flags & Qt::TextWordWrap);
    // The ID number starts at y = 310, the lower edge of the address rectangle, so an address that
    // isn't cut there would run into it.
    EXPECT_EQ(l.idNumber.point, QPoint(227, 310));
    EXPECT_EQ(l.status.rect, RectFromEdges(29, 445, 653, 502));
    EXPECT_EQ(l.statusArea, RectFromEdges(0, 440, 512, 502));
    EXPECT_EQ(l.cardArea, RectFromEdges(29, 140, 671, 502));
}

// (5r)/2 and 5(r/2) differ for odd r: the 454 x 334 window has r = 13.
TEST(CardFaceLayout, HalfRowsDivideAfterMultiplying)
{
    const CardFaceLayout l = ComputeCardFaceLayout(454, 334);
    // (5 * 13) / 2 is 32, while 5 * (13 / 2) would give 30.
    EXPECT_EQ(l.labels[LabelSex].point, QPoint(7 + 12, 6 * 13 + 32));
    // (11 * 13) / 2 is 71; halving r first would give 66.
    EXPECT_EQ(l.labels[LabelAddress].point, QPoint(7 + 12, 6 * 13 + 71));
    // (21 * 13) / 2 is 136; halving r first would give 126, ten pixels too high.
    EXPECT_EQ(l.labels[LabelIssuer].rect, RectFromEdges(19, 6 * 13 + 136, 7 + 96, 18 * 13));
}

} // namespace
