// The photo codec: every picture fits the card's 1024 bytes and comes back recognisable.
#include "readersim/bmp_file.h"
#include "readersim/card_writer.h"
#include "readersim/demo_deck.h"
#include "readersim/photo_mask.h"
#include "readersim/wlt_codec.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cstdlib>
#include <random>

namespace {

// Mean absolute difference per channel between two RGB pictures of the photo's size.
double MeanError(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    double sum = 0;
    for (size_t i = 0; i < kPhotoRgbSize; ++i)
        sum += std::abs(int(a[i]) - int(b[i]));
    return sum / double(kPhotoRgbSize);
}

std::vector<uint8_t> RoundTrip(const std::vector<uint8_t>& rgb)
{
    const std::vector<uint8_t> packed = EncodePhoto(rgb.data());
    EXPECT_LE(packed.size(), kMaxPhotoBytes);
    const DecodedPhoto photo = DecodePhoto(packed.data(), packed.size());
    EXPECT_EQ(photo.status, PhotoStatus::Ok);
    return photo.rgb;
}

TEST(PhotoCodec, EveryDemoPortraitFitsAndStaysClose)
{
    for (const DemoCard& card : DemoDeck()) {
        const std::vector<uint8_t> source = PhotoRgbFromImage(DrawPortrait(card.portrait));
        const std::vector<uint8_t> decoded = RoundTrip(source);
        ASSERT_EQ(decoded.size(), kPhotoRgbSize);
        EXPECT_LT(MeanError(source, decoded), 6.0) << card.cardName;
    }
}

TEST(PhotoCodec, FlatColoursComeBackExactly)
{
    for (const QColor colour : {QColor(0, 0, 0), QColor(255, 255, 255), QColor(200, 40, 90)}) {
        QImage image(kPhotoWidth, kPhotoHeight, QImage::Format_RGB32);
        image.fill(colour);
        const std::vector<uint8_t> source = PhotoRgbFromImage(image);
        EXPECT_LT(MeanError(source, RoundTrip(source)), 2.0) << colour.name().toStdString();
    }
}

bool IsKey(const std::vector<uint8_t>& rgb, int x, int y)
{
    const uint8_t* p = &rgb[(size_t(y) * kPhotoWidth + x) * 3];
    return p[0] == kPhotoBackgroundLevel && p[1] == kPhotoBackgroundLevel && p[2] == kPhotoBackgroundLevel;
}

// Card printing leaves exactly the key colour transparent: every 2 x 2 cell of a demo
// portrait's background comes back as that colour exactly, up to the figure's edge.
TEST(PhotoCodec, DemoBackgroundsComeBackAsTheKeyColourExactly)
{
    for (const DemoCard& card : DemoDeck()) {
        const std::vector<uint8_t> source = PhotoRgbFromImage(DrawPortrait(card.portrait));
        const std::vector<uint8_t> decoded = RoundTrip(source);
        int background = 0, missed = 0;
        for (int y = 0; y < kPhotoHeight; y += 2)
            for (int x = 0; x < kPhotoWidth; x += 2) {
                if (!(IsKey(source, x, y) && IsKey(source, x + 1, y) && IsKey(source, x, y + 1) &&
                      IsKey(source, x + 1, y + 1)))
                    continue;
                ++background;
                missed += IsKey(decoded, x, y) && IsKey(decoded, x + 1, y) && IsKey(decoded, x, y + 1) &&
                                  IsKey(decoded, x + 1, y + 1)
                              ? 0
                              : 1;
            }
        EXPECT_GT(background, kPhotoWidth * kPhotoHeight / 16) << card.cardName;
        EXPECT_EQ(missed, 0) << card.cardName;
    }
}

// Photos stored before the background mask existed (version 1) still decode: here every
// block a flat mid-grey (DC difference 0, no AC: the bits "1 1" per block).
TEST(PhotoCodec, PhotosWithoutTheMaskStillDecode)
{
    std::vector<uint8_t> packed = {'I', 'D', 'P', 'H', 1, 8};
    packed.insert(packed.end(), (208 + 56 + 56) * 2 / 8, 0xFF);
    const DecodedPhoto photo = DecodePhoto(packed.data(), packed.size());
    ASSERT_EQ(photo.status, PhotoStatus::Ok);
    EXPECT_EQ(photo.rgb.front(), 128);
    EXPECT_EQ(photo.rgb.back(), 128);
}

TEST(PhotoCodec, NoiseStillFitsAndKeepsItsAverage)
{
    std::mt19937 random(7);
    std::vector<uint8_t> noise(kPhotoRgbSize);
    for (uint8_t& v : noise)
        v = static_cast<uint8_t>(random());
    const std::vector<uint8_t> decoded = RoundTrip(noise);
    double sumIn = 0, sumOut = 0;
    for (size_t i = 0; i < kPhotoRgbSize; ++i) {
        sumIn += noise[i];
        sumOut += decoded[i];
    }
    EXPECT_NEAR(sumIn / kPhotoRgbSize, sumOut / kPhotoRgbSize, 3.0);
}

TEST(PhotoCodec, NoTruncationIsTakenForAPhoto)
{
    QImage image = DrawPortrait(DemoDeck().front().portrait);
    const std::vector<uint8_t> packed = EncodePhoto(PhotoRgbFromImage(image).data());
    // The stream ends within its last byte; any shorter one is incomplete.
    for (size_t size = 0; size + 1 < packed.size(); ++size)
        EXPECT_NE(DecodePhoto(packed.data(), size).status, PhotoStatus::Ok) << size;
}

TEST(BmpFile, HeadersAndBottomUpPaddedRows)
{
    // 2 x 2: top row red, green; bottom row blue, white.
    const uint8_t rgb[] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    const std::string bmp = BmpFromRgb(rgb, 2, 2);
    ASSERT_EQ(bmp.size(), 54u + 2 * 8);
    auto le32 = [&](size_t at) {
        return uint32_t(uint8_t(bmp[at])) | uint32_t(uint8_t(bmp[at + 1])) << 8 |
               uint32_t(uint8_t(bmp[at + 2])) << 16 | uint32_t(uint8_t(bmp[at + 3])) << 24;
    };
    EXPECT_EQ(le32(2), bmp.size());
    EXPECT_EQ(le32(10), 54u);
    EXPECT_EQ(le32(14), 40u);
    EXPECT_EQ(le32(18), 2u);
    EXPECT_EQ(le32(22), 2u);
    EXPECT_EQ(uint8_t(bmp[28]), 24);
    // First stored row is the bottom one, in B, G, R order, padded to 8 bytes.
    EXPECT_EQ(bmp.substr(54, 8), std::string("\xFF\x00\x00\xFF\xFF\xFF\x00\x00", 8));
    EXPECT_EQ(bmp.substr(62, 8), std::string("\x00\x00\xFF\x00\xFF\x00\x00\x00", 8));
}

} // namespace
