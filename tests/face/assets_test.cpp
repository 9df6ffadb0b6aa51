// The suite's own pictures: icons and bitmaps by number, the BMP writer, the glyph file's
// slots, and the files makeassets leaves in a folder.
#include "assets/bmp_encode.h"
#include "assets/glyph_file.h"
#include "assets/resources.h"
#include "temp_dir.h"

#include <QFile>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>

namespace {

// The caller must pass an offset with four bytes after it. memcpy is used because the offsets in a
// BMP header, such as 2 and 10, are not aligned for a 32-bit read.
uint32_t ReadLe32(const std::string& bytes, size_t offset)
{
    uint32_t value = 0;
    std::memcpy(&value, bytes.data() + offset, 4);
    return value;
}

// Naming the format keeps Qt from trying other decoders. Bytes that are no valid BMP give a null
// image, which the callers test for.
QImage Decode(const std::string& bytes)
{
    return QImage::fromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size()), "BMP");
}

TEST(Resources, EveryNamedIconAndBitmapExists)
{
    for (int id : {128, 130, 151, 152, 196, 197, 198, 199, 200, 203}) {
        EXPECT_FALSE(ResourceIcon(id).isNull()) << id;
        const QImage image = ResourceIconImage(id, 32);
        // A missing icon has a null image of size 0 x 0, so this also catches an unknown number
        // and ends the test there.
        ASSERT_EQ(image.size(), QSize(32, 32)) << id;
        EXPECT_TRUE(image.hasAlphaChannel());
    }
    EXPECT_EQ(ResourceBitmapImage(129).size(), QSize(48, 48));
    EXPECT_EQ(ResourceBitmapImage(131).size(), QSize(48, 48));
    EXPECT_FALSE(ResourceBitmap(166).isNull());
}

// Icons and bitmaps are numbered apart: 129 and 130 exist, but each only as one of the two kinds.
// A wrong kind or number gives a null object rather than a failure.
TEST(Resources, UnknownNumbersGiveNothing)
{
    EXPECT_TRUE(ResourceIcon(129).isNull()); // a bitmap, not an icon
    EXPECT_TRUE(ResourceIconImage(4711, 32).isNull());
    EXPECT_TRUE(ResourceBitmap(130).isNull()); // an icon, not a bitmap
    EXPECT_TRUE(ResourceBitmapImage(0).isNull());
}

TEST(BmpEncode, RoundTripsWithRowPadding)
{
    QImage image(7, 3, QImage::Format_RGB32); // 21 bytes a row, padded to 24
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 7; ++x)
            image.setPixel(x, y, qRgb(x * 30, y * 80, 255 - x * 10));
    const std::string bmp = EncodeBmp24(image);
    // 54 is the 14-byte file header plus the 40-byte info header, so the total is 54 + 72 = 126
    // bytes.
    EXPECT_EQ(bmp.size(), 54u + 3 * 24);
    EXPECT_EQ(ReadLe32(bmp, 2), bmp.size());
    // QImage compares the format as well as the pixels, so the decoded picture is first brought to
    // the source's format.
    EXPECT_EQ(Decode(bmp).convertToFormat(QImage::Format_RGB32), image);
}

TEST(GlyphFile, ElevenCompleteBmpsInTheirSlots)
{
    const std::string file = BuildGlyphFile();
    // The loop slices the file at fixed offsets, so a wrong length must end the test here.
    ASSERT_EQ(file.size(), size_t(kGlyphFileSize));
    std::set<QByteArray> distinct;
    for (int g = 0; g < kGlyphCount; ++g) {
        const std::string slot = file.substr(g * kGlyphSlotSize, kGlyphSlotSize);
        EXPECT_EQ(slot.substr(0, 2), "BM");
        // The BMP's own size field tells where the glyph ends inside its slot; the rest is
        // padding, checked below to be zero.
        const uint32_t size = ReadLe32(slot, 2);
        EXPECT_LE(size, uint32_t(kGlyphSlotSize));
        EXPECT_LT(ReadLe32(slot, 10), size); // pixels start inside the glyph
        const QImage glyph = Decode(slot.substr(0, size));
        ASSERT_FALSE(glyph.isNull()) << g;
        // A negative height, which marks a top-down BMP, would fail here because the decoded size
        // is positive. The glyphs must therefore be stored bottom-up.
        EXPECT_EQ(glyph.size(), QSize(int(ReadLe32(slot, 18)), int(ReadLe32(slot, 22))));
        const QImage grey = glyph.convertToFormat(QImage::Format_Grayscale8);
        // The set keeps equal pixel data once, so its final size shows whether two slots hold the
        // same glyph.
        distinct.insert(QByteArray(reinterpret_cast<const char*>(grey.constBits()), grey.sizeInBytes()));
        EXPECT_EQ(slot.find_first_not_of('\0', size), std::string::npos) << "padding of slot " << g;
    }
    EXPECT_EQ(distinct.size(), size_t(kGlyphCount));
}

TEST(GlyphFile, CharactersToGlyphs)
{
    EXPECT_EQ(GlyphIndex('0'), 0);
    EXPECT_EQ(GlyphIndex('9'), 9);
    EXPECT_EQ(GlyphIndex('X'), 10);
    // Only the capital X has a glyph, so callers must convert a lower-case x first.
    EXPECT_EQ(GlyphIndex('x'), -1);
    EXPECT_EQ(GlyphIndex(' '), -1);
}

TEST(MakeAssets, WritesTheSameFourFilesEveryTime)
{
    // The second folder's name has characters beyond ASCII (GBK holds them) and blanks.
    TempDir first, second;
    const std::string secondFolder = second.file("x \xC3\xA9 y");
    std::filesystem::create_directory(secondFolder);
    for (const std::string& folder : {first.path().string(), secondFolder}) {
        // The single quotes keep a folder name with blanks together as one argument.
        const std::string command = std::string(MAKEASSETS_PATH) + " '" + folder + "' 2>/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0) << folder;
    }
    for (const char* name : {"bg.bmp", "front.bmp", "back.bmp", "num.dat"}) {
        QFile a(QString::fromStdString(first.file(name)));
        QFile b(QString::fromStdString(secondFolder + "/" + name));
        ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly)) << name;
        const QByteArray bytes = a.readAll();
        // Equal bytes mean that neither the folder's name nor the moment of the run gets into the
        // files.
        EXPECT_EQ(bytes, b.readAll()) << name;
        if (QByteArray(name).endsWith(".bmp")) {
            // Offset 28 of a BMP holds the bits per pixel as two bytes, low byte first, so 0x18
            // 0x00 is 24. The length is given because the second byte is a zero and would end a
            // plain C string.
            EXPECT_EQ(bytes.mid(28, 2), QByteArray("\x18\x00", 2)) << name << " is 24-bit";
            EXPECT_FALSE(QImage::fromData(bytes, "BMP").isNull()) << name;
        }
    }
    const QImage front(QString::fromStdString(first.file("front.bmp")));
    // Multiplying crosswise compares the two ratios exactly, without the rounding of a division.
    EXPECT_EQ(front.width() * 540, front.height() * 856); // the card's 85.6 x 54.0 mm
}

} // namespace
