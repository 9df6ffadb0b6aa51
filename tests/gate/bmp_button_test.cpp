// The bitmap button: its bitmap scaled to the button, the caption on grey without one,
// the raised and sunken frames, and clicks reaching the owner.
#include "common/gate/bmp_button.h"
#include "assets/resources.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

QRgb Face(const CBmpButton& button) { return button.palette().color(QPalette::Button).rgb(); }
QRgb Shadow(const CBmpButton& button) { return button.palette().color(QPalette::Dark).rgb(); }

// The four corners and the middle of the top and left edges tell the frame apart.
void ExpectFrame(const CBmpButton& button, bool sunken)
{
    const QImage image = const_cast<CBmpButton&>(button).grab().toImage();
    const QRgb topLeft = sunken ? Shadow(button) : Face(button);
    const QRgb bottomRight = sunken ? Face(button) : Shadow(button);
    const int w = image.width(), h = image.height();
    EXPECT_EQ(image.pixel(0, 0), topLeft);
    EXPECT_EQ(image.pixel(w / 2, 0), topLeft);
    EXPECT_EQ(image.pixel(0, h / 2), topLeft);
    EXPECT_EQ(image.pixel(w - 1, 0), bottomRight);
    EXPECT_EQ(image.pixel(0, h - 1), bottomRight);
    EXPECT_EQ(image.pixel(w - 1, h / 2), bottomRight);
    EXPECT_EQ(image.pixel(w / 2, h - 1), bottomRight);
}

// Pixels inside the frame that pass the test.
template <typename Test> int CountPixels(const QImage& image, Test test)
{
    int count = 0;
    for (int y = 1; y < image.height() - 1; ++y)
        for (int x = 1; x < image.width() - 1; ++x)
            count += test(image.pixel(x, y));
    return count;
}

bool IsGrey(QRgb pixel) { return pixel == qRgb(192, 192, 192); }
bool IsDark(QRgb pixel) { return qRed(pixel) < 64 && qGreen(pixel) < 64 && qBlue(pixel) < 64; }

} // namespace

TEST(BmpButtonTest, FramesRaisedAtRestAndSunkenWhileHeld)
{
    CBmpButton button(kBitmapPrint);
    button.setGeometry(0, 0, 36, 36);
    button.show();
    QSignalSpy clicks(&button, &QAbstractButton::clicked);

    ExpectFrame(button, false);
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(18, 18));
    ExpectFrame(button, true);
    EXPECT_EQ(clicks.count(), 0);
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(18, 18));
    ExpectFrame(button, false);
    EXPECT_EQ(clicks.count(), 1);
}

TEST(BmpButtonTest, FaceShowsTheBitmapOrTheCaptionOnGrey)
{
    CBmpButton button(0);
    button.setText("X");
    button.setGeometry(0, 0, 36, 36);

    // No bitmap: grey with the caption in black on it.
    QImage face = button.grab().toImage();
    EXPECT_GT(CountPixels(face, IsGrey), 34 * 34 / 2);
    EXPECT_GT(CountPixels(face, IsDark), 0);

    // A bitmap: its picture scaled to the button, the caption gone.
    button.SetBitmap(kBitmapExit);
    EXPECT_EQ(button.bitmapId(), kBitmapExit);
    const QImage exitFace = button.grab().toImage();
    const QImage expected = ResourceBitmapImage(kBitmapExit).scaled(36, 36, Qt::IgnoreAspectRatio,
                                                                      Qt::SmoothTransformation);
    int close = 0;
    for (int y = 4; y < 32; ++y)
        for (int x = 4; x < 32; ++x) {
            const QColor a = exitFace.pixelColor(x, y), b = expected.pixelColor(x, y);
            close += std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                         std::abs(a.blue() - b.blue()) < 60;
        }
    EXPECT_GT(close, 28 * 28 * 9 / 10);

    button.SetBitmap(kBitmapPrint);
    EXPECT_NE(button.grab().toImage(), exitFace);

    // An id that names no bitmap: nothing but the frame is drawn.
    button.SetBitmap(999);
    face = button.grab().toImage();
    EXPECT_EQ(CountPixels(face, IsGrey), 0);
    EXPECT_EQ(CountPixels(face, IsDark), 0);
    ExpectFrame(button, false);
}
