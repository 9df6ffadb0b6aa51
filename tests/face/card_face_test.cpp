// Paints the card face into images and looks at the pixels where each part belongs.
#include "common/face/card_face.h"

#include "common/face/fonts.h"
#include "platform/gbk.h"
#include "common/face/card_kind_face.h"
#include "temp_dir.h"

#include <QPainter>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace {

// The same window size as in the layout test's worked example, so the numbers there apply to these
// pictures.
constexpr int kWidth = 682;
constexpr int kHeight = 502;

using PixelTest = std::function<bool(QRgb)>;

// Dark pixels only. The sample photo's colour adds up to 90 + 110 + 130 = 330 and the darker bevel
// grey to 384, so neither counts as ink.
bool IsInk(QRgb p) { return qRed(p) + qGreen(p) + qBlue(p) < 300; }
bool IsRed(QRgb p) { return qRed(p) > 170 && qGreen(p) < 90 && qBlue(p) < 90; }
// The channels are compared with each other rather than with fixed values, so half-blended edge
// pixels of the letters can count too. White, black and grey have equal channels and never pass.
bool IsLabelBlue(QRgb p) { return qBlue(p) > qRed(p) + 60 && qGreen(p) > qRed(p) + 40; }
bool IsStatusColour(QRgb p) { return qRed(p) > qGreen(p) + 60 && qBlue(p) > qGreen(p) + 20 && qRed(p) < 220; }

// Clipping lets a test pass an area that reaches past the picture, because pixel() is valid only
// inside it. An area wholly outside counts 0, so an expected 0 proves something only where the
// area overlaps the picture.
int CountPixels(const QImage& image, const QRect& area, const PixelTest& test)
{
    int count = 0;
    const QRect clipped = area.intersected(image.rect());
    for (int y = clipped.top(); y <= clipped.bottom(); ++y)
        for (int x = clipped.left(); x <= clipped.right(); ++x)
            count += test(image.pixel(x, y)) ? 1 : 0;
    return count;
}

// The record's texts are GBK while this source is UTF-8, so each text is converted first. size
// must be the size of the field itself, which is why the callers pass sizeof.
void SetField(char* field, size_t size, const char* utf8)
{
    CopyGbk(field, size, GbkFromUtf8(utf8));
}

// r{} zeroes the whole record, so fields not set here, such as photoPath, are empty strings.
IdentityRecord SampleRecord()
{
    IdentityRecord r{};
    SetField(r.name, sizeof r.name, "林晓雯");
    SetField(r.sex, sizeof r.sex, "女");
    SetField(r.nation, sizeof r.nation, "汉");
    SetField(r.birthDate, sizeof r.birthDate, "1990年03月15日");
    SetField(r.address, sizeof r.address, "示范省样本市虚构区演示路88号");
    SetField(r.idNumber, sizeof r.idNumber, "110101199003150024");
    SetField(r.issuer, sizeof r.issuer, "样本市公安局虚构分局");
    SetField(r.validPeriod, sizeof r.validPeriod, "2010.01.01-2030.01.01");
    return r;
}

// The size differs from the photo box of 154 x 180, so a photo that fills the box must have been
// stretched. One flat colour keeps its value when scaled, which allows exact pixel comparisons.
QImage GreyPhoto()
{
    QImage photo(102, 126, QImage::Format_RGB32);
    photo.fill(QColor(90, 110, 130));
    return photo;
}

class CardFaceTest : public ::testing::Test {
protected:
    void SetUp() override { InstallFontSubstitutions(); }

    // photo is the picture to draw for the Station variant, but the cache to fill and draw from
    // for the Detail variant. Only the width can be changed; the height stays kHeight.
    QImage Paint(const IdentityRecord& record, CardFaceVariant variant, QImage* photo = nullptr,
                 bool blacklisted = false, const char* status = nullptr, int width = kWidth)
    {
        QImage image(width, kHeight, QImage::Format_RGB32);
        // A new QImage has undefined pixels, so the counts would mean nothing without this white
        // ground.
        image.fill(Qt::white);
        QPainter painter(&image);
        DrawCardFace(painter, image.rect(), record, nullptr, photo, blacklisted, status, variant);
        return image;
    }

    // Valid only for pictures of kWidth x kHeight; tests that paint another size compute their own
    // layout.
    const CardFaceLayout layout = ComputeCardFaceLayout(kWidth, kHeight);

    // The band one value line tall that starts at a value's point.
    QRect ValueBand(const TextPlace& place, int width = 150) const
    {
        // A text placed at a point has no rectangle of its own, so the band is made from the line
        // height and 8 pixels to spare.
        return QRect(place.point, QSize(width, layout.valueHeight + 8));
    }
};

TEST_F(CardFaceTest, EmptyRecordDrawsHeadlinesAndLabelsButNoValues)
{
    const QImage image = Paint(IdentityRecord{}, CardFaceVariant::Station);
    EXPECT_GT(CountPixels(image, layout.headline1.rect, IsInk), 50);
    EXPECT_GT(CountPixels(image, layout.headline2.rect, IsInk), 50);
    for (const TextPlace& label : layout.labels) {
        // Only the InRect kind has a rectangle to search; for a label at a point a box of 60 x 30
        // from that point is searched.
        const QRect area = label.kind == TextPlace::AtPoint ? QRect(label.point, QSize(60, 30)) : label.rect;
        EXPECT_GT(CountPixels(image, area, IsLabelBlue), 20) << area.x() << "," << area.y();
    }
    for (const TextPlace& value : {layout.values[ValueName], layout.values[ValueSex], layout.values[ValueNation],
                                   layout.values[ValueBirthDate], layout.idNumber})
        EXPECT_EQ(CountPixels(image, ValueBand(value), IsInk), 0);
    for (const TextPlace& value : {layout.values[ValueAddress], layout.values[ValueIssuer],
                                   layout.values[ValueValidPeriod], layout.values[ValueLatestAddress]})
        EXPECT_EQ(CountPixels(image, value.rect, IsInk), 0);
}

TEST_F(CardFaceTest, ValuesAppearAtTheirPlaces)
{
    const QImage image = Paint(SampleRecord(), CardFaceVariant::Station);
    // A width of 40 looks at the beginning of each value only, which even the single character of
    // the sex or nation must fill.
    for (const TextPlace& value : {layout.values[ValueName], layout.values[ValueSex], layout.values[ValueNation],
                                   layout.values[ValueBirthDate], layout.idNumber})
        EXPECT_GT(CountPixels(image, ValueBand(value, 40), IsInk), 20);
    // The latest address isn't in this list because SampleRecord leaves it empty.
    for (int v : {ValueAddress, ValueIssuer, ValueValidPeriod})
        EXPECT_GT(CountPixels(image, layout.values[v].rect, IsInk), 20);
}

TEST_F(CardFaceTest, BevelsUseTheirEdgeColours)
{
    const QImage image = Paint(IdentityRecord{}, CardFaceVariant::Detail);
    const QRect outer = layout.outerBevel.box;
    const QRect inner = layout.innerBevel.box;
    // The raised outer bevel is light at the top and dark at the right, and the sunken inner one
    // is dark at the top and light at the bottom. The points lie 10 pixels from a corner, clear of
    // the pixels where two edges meet.
    EXPECT_EQ(image.pixel(outer.x() + 10, outer.y()), qRgb(192, 192, 192));
    EXPECT_EQ(image.pixel(outer.x() + outer.width() - 1, outer.y() + 10), qRgb(128, 128, 128));
    EXPECT_EQ(image.pixel(inner.x() + 10, inner.y()), qRgb(128, 128, 128));
    EXPECT_EQ(image.pixel(inner.x() + 10, inner.y() + inner.height() - 1), qRgb(192, 192, 192));
}

TEST_F(CardFaceTest, StationMarkOnlyOverADrawnPhoto)
{
    QImage photo = GreyPhoto();
    const QRect markArea(layout.photoBox.topLeft(), QSize(32, 32));

    const QImage withPhoto = Paint(SampleRecord(), CardFaceVariant::Station, &photo, true);
    EXPECT_GT(CountPixels(withPhoto, markArea, IsRed), 30);
    // No red beyond the first 40 pixels shows that the mark keeps its size and isn't stretched
    // along with the photo.
    EXPECT_EQ(CountPixels(withPhoto, layout.photoBox.adjusted(40, 40, 0, 0), IsRed), 0);
    EXPECT_EQ(withPhoto.pixel(layout.photoBox.center()), qRgb(90, 110, 130)); // stretched over the box
    EXPECT_EQ(withPhoto.pixel(layout.photoBox.bottomRight()), qRgb(90, 110, 130));

    // The person is listed here too, but with no photo drawn the Station variant leaves the mark
    // out. The Detail variant differs, as the next test shows.
    const QImage noPhoto = Paint(SampleRecord(), CardFaceVariant::Station, nullptr, true);
    EXPECT_EQ(CountPixels(noPhoto, markArea, IsRed), 0);

    const QImage notListed = Paint(SampleRecord(), CardFaceVariant::Station, &photo, false);
    EXPECT_EQ(CountPixels(notListed, markArea, IsRed), 0);
}

TEST_F(CardFaceTest, DetailMarkWheneverListed)
{
    const QRect markArea(layout.photoBox.topLeft(), QSize(32, 32));
    // The record has no photo path, so nothing is loaded into this cache. The mark must come from
    // the blacklisted flag alone.
    CardPhotoCache cache;
    EXPECT_GT(CountPixels(Paint(SampleRecord(), CardFaceVariant::Detail, &cache, true), markArea, IsRed), 30);
    EXPECT_EQ(CountPixels(Paint(SampleRecord(), CardFaceVariant::Detail, &cache, false), markArea, IsRed), 0);
}

TEST_F(CardFaceTest, DetailLoadsThePhotoOnceAtBoxSize)
{
    TempDir dir;
    const std::string path = dir.file("P1.bmp");
    ASSERT_TRUE(GreyPhoto().save(QString::fromStdString(path), "BMP"));
    IdentityRecord record = SampleRecord();
    CopyGbk(record.photoPath, sizeof record.photoPath, path);

    CardPhotoCache cache;
    // This paint is made for its effect on the cache, so the picture it returns is dropped.
    Paint(record, CardFaceVariant::Detail, &cache);
    ASSERT_FALSE(cache.isNull());
    // The file holds 102 x 126 pixels and the cache 154 x 180: the photo is scaled once while
    // loading, not at each paint.
    EXPECT_EQ(cache.size(), layout.photoBox.size());

    // Later paints draw the cache; the file is not needed any more.
    std::filesystem::remove(path);
    // With the file gone a second load would fail, so the photo's colour can only come from the
    // cache.
    const QImage image = Paint(record, CardFaceVariant::Detail, &cache);
    EXPECT_EQ(image.pixel(layout.photoBox.center()), qRgb(90, 110, 130));
}

TEST_F(CardFaceTest, DetailPhotoThatCannotLoadIsRetried)
{
    TempDir dir;
    IdentityRecord record = SampleRecord();
    const std::string path = dir.file("late.bmp");
    CopyGbk(record.photoPath, sizeof record.photoPath, path);

    CardPhotoCache cache;
    Paint(record, CardFaceVariant::Detail, &cache);
    // A failed load must leave the cache null, because a null cache is what makes the next paint
    // try again. Anything stored here would hide a photo file that arrives later.
    EXPECT_TRUE(cache.isNull());

    ASSERT_TRUE(GreyPhoto().save(QString::fromStdString(path), "BMP"));
    Paint(record, CardFaceVariant::Detail, &cache);
    EXPECT_FALSE(cache.isNull());
}

TEST_F(CardFaceTest, LongAddressWraps)
{
    IdentityRecord record = SampleRecord();
    SetField(record.address, sizeof record.address, "示范省样本市虚构区演示路八十八号院十二栋三单元五零一室后楼东侧");
    const QImage image = Paint(record, CardFaceVariant::Station);
    const QRect rect = layout.values[ValueAddress].rect;
    for (int line = 1; line <= 2; ++line) {
        const QRect band(rect.x(), rect.y() + line * layout.valueHeight, rect.width(), layout.valueHeight);
        EXPECT_GT(CountPixels(image, band, IsInk), 30) << "line " << line;
    }
    // A strip 16 pixels wide just right of the rectangle must stay empty, so the text breaks
    // before the edge.
    EXPECT_EQ(CountPixels(image, QRect(rect.right() + 1, rect.y(), 16, rect.height()), IsInk), 0);
}

// In a narrow window the fonts keep the height's size, so long texts outgrow their rectangles.
TEST_F(CardFaceTest, LongTextsAreCutAtTheirRectangles)
{
    constexpr int kNarrow = 400;
    IdentityRecord record = SampleRecord();
    SetField(record.address, sizeof record.address, "示范省样本市虚构区演示路八十八号院十二栋三单元五零一室后楼东侧");
    SetField(record.issuer, sizeof record.issuer, "样本市公安局虚构分局演示派出所");
    // The ID number is drawn directly below the address, and its ink would be counted in the strip
    // that has to be empty.
    record.idNumber[0] = '\0';
    const QImage image = Paint(record, CardFaceVariant::Station, nullptr, false, nullptr, kNarrow);
    const CardFaceLayout narrow = ComputeCardFaceLayout(kNarrow, kHeight);

    const QRect address = narrow.values[ValueAddress].rect;
    // Ink in the last nine rows proves that the text really reaches the lower edge. Otherwise the
    // empty strip below would show nothing about cutting.
    EXPECT_GT(CountPixels(image, QRect(address.x(), address.bottom() - 8, address.width(), 9), IsInk), 10);
    // Below it, right of the ID label and above the issuer: nothing spills over.
    const QRect below(address.x() + 100, address.bottom() + 1, address.width() - 100, 18);
    EXPECT_EQ(CountPixels(image, below, IsInk), 0);

    const QRect issuer = narrow.values[ValueIssuer].rect;
    // The last 21 columns must have ink, so the issuer's text does reach its right edge before the
    // next check looks past it.
    EXPECT_GT(CountPixels(image, QRect(issuer.right() - 20, issuer.y(), 21, issuer.height()), IsInk), 10);
    // The width of kNarrow runs past the picture on purpose; CountPixels clips it to the window's
    // edge.
    EXPECT_EQ(CountPixels(image, QRect(issuer.right() + 1, issuer.y(), kNarrow, issuer.height()), IsInk), 0);
}

TEST_F(CardFaceTest, StatusLineOnlyInTheStation)
{
    const std::string status = GbkFromUtf8("读卡成功! 请放下一张卡...");
    const QRect area = layout.status.rect;
    EXPECT_GT(CountPixels(Paint(SampleRecord(), CardFaceVariant::Station, nullptr, false, status.c_str()), area,
                          IsStatusColour), 50);
    // The same status text is passed to the Detail variant, which must ignore it.
    EXPECT_EQ(CountPixels(Paint(SampleRecord(), CardFaceVariant::Detail, nullptr, false, status.c_str()), area,
                          IsStatusColour), 0);
}

// In the small station window the toolbar (289 from the right, 39 high) lies over the status
// line: the text stays on one line left of it instead of under it, its beginning shown.
TEST_F(CardFaceTest, StatusLineStaysLeftOfAControlOverIt)
{
    const QSize client(454, 334);
    // For 454 x 334 the toolbar starts at x = 454 - 289 = 165 and y = 334 - 39 = 295, and ends at
    // x = 165 + 234 = 399.
    const QRect toolbar(client.width() - 289, client.height() - 39, 234, 39);
    const std::string status = GbkFromUtf8("读卡成功! 请放下一张卡...");
    QImage image(client, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    DrawCardFace(painter, image.rect(), SampleRecord(), nullptr, nullptr, false, status.c_str(),
                 CardFaceVariant::Station, toolbar);
    painter.end();
    // The layout knows nothing of the toolbar, so this is the full status rectangle; DrawCardFace
    // itself has to keep the text to the part on the left.
    const QRect line = ComputeCardFaceLayout(client.width(), client.height()).status.rect;
    // The area goes on to the window's right edge, so the text may not continue in the gap right
    // of the toolbar either.
    EXPECT_EQ(CountPixels(image, QRect(toolbar.left(), line.top(), client.width(), line.height()), IsStatusColour), 0);
    const QRect left(line.left(), line.top(), toolbar.left() - line.left(), line.height());
    std::vector<int> inkedRows;
    // Collects the pixel rows that hold any status ink. The distance from the first to the last is
    // the height of the text, and a second line would make it larger than one line's cell.
    for (int y = left.top(); y <= left.bottom(); ++y) {
        if (CountPixels(image, QRect(left.left(), y, left.width(), 1), IsStatusColour) > 0)
            inkedRows.push_back(y);
    }
    // front() and back() below need at least one row, so a missing text has to stop the test here.
    ASSERT_FALSE(inkedRows.empty());
    const int em = line.height(); // the status font's cell is the line's height at most
    EXPECT_LE(inkedRows.back() - inkedRows.front(), em) << "two lines";
    // The first character, 读, at the line's start.
    EXPECT_GT(CountPixels(image, QRect(left.left(), left.top(), 12, left.height()), IsStatusColour), 10);
}

// The longest texts a card holds, on every face at every size the programs draw it: a
// 15-character Chinese name, a 60-letter English name without a blank and the longest
// country name stay whole at two thirds of the value font or more, and never run under
// the photo (its box stays free of ink when no photo is drawn).
TEST_F(CardFaceTest, LongNamesFitEveryFaceBesideThePhoto)
{
    IdentityRecord record = SampleRecord();
    SetField(record.name, sizeof record.name, "欧阳慕容司马诸葛上官东方皇甫端");
    CopyGbk(record.englishName, sizeof record.englishName, std::string(60, 'W'));
    CopyGbk(record.nationality, sizeof record.nationality, "SGS"); // 南乔治亚和南桑威奇群岛
    for (const QSize size : {QSize(454, 334), QSize(682, 502), QSize(910, 670), QSize(684, 504)}) {
        const CardFaceLayout faceLayout = ComputeCardFaceLayout(size.width(), size.height());
        // The kind decides which values FaceOfRecord returns. The same record, with all the long
        // texts filled in, is reused and only its kind changes.
        for (const char kind : {kResidentKind, 'J', 'I'}) {
            SCOPED_TRACE(std::to_string(size.width()) + " kind " + kind);
            record.cardKind = kind;
            for (const FaceText& value : FaceOfRecord(record, faceLayout).values) {
                // Values without fit aren't shrunk to their rectangle, so the checks below don't
                // apply to them.
                if (!value.fit)
                    continue;
                const int smallest = SmallestFittedHeight(faceLayout.valueHeight);
                const int height = FittingCellHeight(value.text, value.place.rect.size(), faceLayout.valueHeight, smallest);
                // The first call may have ended at the smallest height without the text fitting.
                // Asking again with height as the largest and height - 1 as the smallest tells the
                // two cases apart: a text that fits keeps height, any other falls below it.
                EXPECT_EQ(FittingCellHeight(value.text, value.place.rect.size(), height, height - 1), height)
                    << value.text.toStdString() << " does not fit";
                EXPECT_LE(value.place.rect.right(), faceLayout.photoBox.left());
            }
            QImage image(size, QImage::Format_RGB32);
            image.fill(Qt::white);
            QPainter painter(&image);
            // Painted directly because the fixture's Paint has a fixed height, while this test
            // goes through several window sizes.
            DrawCardFace(painter, image.rect(), record, nullptr, nullptr, false, nullptr, CardFaceVariant::Station);
            painter.end();
            EXPECT_EQ(CountPixels(image, faceLayout.photoBox, IsInk), 0);
        }
    }
}

TEST_F(CardFaceTest, VariantsAgreeWithoutPhotoMarkOrStatus)
{
    // The defaults of Paint give no photo, no mark and no status, so every pixel of the two
    // pictures must agree.
    EXPECT_EQ(Paint(SampleRecord(), CardFaceVariant::Station), Paint(SampleRecord(), CardFaceVariant::Detail));
}

TEST_F(CardFaceTest, PainterStateIsRestoredAndAreasReturned)
{
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    QPainter painter(&image);
    // This font and the green pen are set so that a font or pen left behind by DrawCardFace would
    // show in the comparisons below. The picture isn't filled first because no pixel of it is
    // read.
    QFont before(QStringLiteral("Noto Sans CJK SC"));
    before.setPixelSize(11);
    painter.setFont(before);
    painter.setPen(Qt::green);
    const CardFaceAreas areas = DrawCardFace(painter, image.rect(), SampleRecord(), nullptr, nullptr, false,
                                             "", CardFaceVariant::Station);
    EXPECT_EQ(painter.font(), before);
    EXPECT_EQ(painter.pen().color(), QColor(Qt::green));
    // The returned areas must be those of the layout for the same window size, so a caller can use
    // them without computing the layout again.
    EXPECT_EQ(areas.statusArea, layout.statusArea);
    EXPECT_EQ(areas.cardArea, layout.cardArea);
}

TEST_F(CardFaceTest, BackgroundIsDrawnUnscaledAtTheOrigin)
{
    // The background is twice the window in both directions, so fitting it to the window would
    // need scaling. The one odd pixel in its corner shows whether drawing starts at the origin,
    // since any shift would move it away from (0, 0).
    QImage background(kWidth * 2, kHeight * 2, QImage::Format_RGB32);
    background.fill(QColor(10, 200, 10));
    background.setPixel(0, 0, qRgb(1, 2, 3));
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    QPainter painter(&image);
    DrawCardFace(painter, image.rect(), IdentityRecord{}, &background, nullptr, false, nullptr,
                 CardFaceVariant::Detail);
    painter.end();
    EXPECT_EQ(image.pixel(0, 0), qRgb(1, 2, 3));
    // The window's last pixel has the background's colour too, so the picture covers the window to
    // its far corner.
    EXPECT_EQ(image.pixel(kWidth - 1, kHeight - 1), qRgb(10, 200, 10));
}

} // namespace
