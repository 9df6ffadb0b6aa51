// Text set as in the Song and Hei faces: Latin characters half an em, ideographs a full em
// (to the 1/64 pixel the font engine keeps advances in), in the layout and in the ink.
#include "common/face/fonts.h"
#include "common/face/text_drawing.h"

#include <QPainter>
#include <gtest/gtest.h>

namespace {

class TextDrawingTest : public ::testing::Test {
protected:
    void SetUp() override { InstallFontSubstitutions(); }
};

QFont Song(int em) { return CellHeightFont(QStringLiteral("宋体"), em, QFont::Bold); }

// The leftmost and rightmost column holding dark ink, or (-1, -1).
std::pair<int, int> InkColumns(const QImage& image)
{
    int left = -1, right = -1;
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (qGray(image.pixel(x, y)) < 128) {
                if (left < 0)
                    left = x;
                right = x;
                break;
            }
    return {left, right};
}

TEST_F(TextDrawingTest, LatinTakesHalfAnEmAndIdeographsAWholeOne)
{
    struct Case {
        const char* text;
        int em;
        double ems;
    };
    const Case cases[] = {
        {"110101199003150024", 25, 9},      {"11010119900315002X", 34, 9},
        {"中 华 人 民 共 和 国", 37, 10},   {"居  民  身  份  证", 45, 9},
        {"1990年03月15日", 25, 7},          {"2010.01.01-2030.01.01", 18, 10.5},
    };
    for (const Case& c : cases) {
        for (const QFont& font : {Song(c.em), CellHeightFont(QStringLiteral("黑体"), c.em, QFont::Normal)})
            EXPECT_NEAR(HalfWidthTextWidth(font, QString::fromUtf8(c.text)), c.ems * c.em, 0.5)
                << c.text << " in " << font.family().toStdString();
    }
}

// Eighteen digits at 40 pixels advance 360: the ink of the last digit ends just before.
TEST_F(TextDrawingTest, DigitsAreDrawnAtHalfEmSteps)
{
    QImage image(500, 60, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(Song(40));
    painter.setPen(Qt::black);
    DrawTextAt(painter, QPoint(10, 5), QStringLiteral("888888888888888888"));
    painter.end();
    const auto [left, right] = InkColumns(image);
    EXPECT_GE(left, 10);
    EXPECT_LE(left, 14);
    EXPECT_GT(right, 10 + 360 - 8);
    EXPECT_LT(right, 10 + 360);
}

// A line as wide as its box is drawn as it is; a little too wide it is set narrower and
// still ends in its last digit; far too wide it ends in dots at the baseline.
TEST_F(TextDrawingTest, TooLongALineIsSetNarrowerThenEndsInDots)
{
    const QFont font = Song(12);
    const QString number = QStringLiteral("910105199207250142");
    ASSERT_NEAR(HalfWidthTextWidth(font, number), 108, 0.5);
    const auto drawn = [&](int width) {
        QImage image(200, 20, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(Qt::black);
        if (width == 0)
            DrawTextIn(painter, QRect(0, 0, 200, 20), Qt::TextSingleLine | Qt::AlignVCenter, number);
        else
            DrawTextElided(painter, QRect(0, 0, width, 20), number);
        return image;
    };
    // Rows with ink in the last inked column: a digit reaches above the middle, dots do not.
    const auto endsInDigit = [](const QImage& image) {
        const int last = InkColumns(image).second;
        for (int y = 0; y < image.height() / 2; ++y) {
            if (qGray(image.pixel(last, y)) < 128 || qGray(image.pixel(last - 1, y)) < 128)
                return true;
        }
        return false;
    };
    EXPECT_EQ(drawn(108), drawn(0));
    const QImage narrower = drawn(100);
    EXPECT_LT(InkColumns(narrower).second, 100);
    EXPECT_TRUE(endsInDigit(narrower));
    const QImage cut = drawn(80);
    EXPECT_LT(InkColumns(cut).second, 80);
    EXPECT_FALSE(endsInDigit(cut));
}

} // namespace
