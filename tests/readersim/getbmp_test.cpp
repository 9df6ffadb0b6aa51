// The photo decoder GetBmp: every answer, and the bitmap it writes.
#include "sim_folder.h"

#include "platform/sdtapi.h"
#include "readersim/wlt_codec.h"

#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>
#include <fstream>

namespace {

// Runs GetBmp on .wlt files written into a temporary folder and checks both its return code and
// the image.bmp it leaves beside the input. Each test starts from one stored demo card, whose
// photo file is the good input that tests pass on unchanged, cut short or altered. The codes
// follow the order of the checks: suffix, opening the file, format, then the data itself. Settings
// in reader.ini can replace the outcome altogether.
class GetBmpTest : public ::testing::Test {
protected:
    void SetUp() override { sim.AddCard("01-chen", 0); }

    std::string Photo() const { return sim.CardFile("01-chen", "wlt"); }

    // Writes bytes as NAME and decodes it.
    int Decode(const std::string& name, const std::string& bytes)
    {
        // The unnamed stream closes at the end of this statement, so the bytes are on disk before
        // GetBmp opens the file.
        std::ofstream(sim.dir().file(name), std::ios::binary) << bytes;
        return GetBmp(sim.dir().file(name).c_str(), kInterfaceSerial);
    }

    SimFolder sim;
};

TEST_F(GetBmpTest, WritesTheBitmapBesideTheInput)
{
    ASSERT_EQ(Decode("image.wlt", Photo()), 1);
    std::ifstream in(sim.dir().file("image.bmp"), std::ios::binary);
    const std::string bmp((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // 102 pixels take 306 bytes, rounded up to a multiple of four gives 308; the 54 are the two
    // BMP headers, 14 + 40.
    ASSERT_EQ(bmp.size(), 54u + 308u * 126u); // rows of 102 pixels padded to 308 bytes
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    const QImage image(QString::fromStdString(sim.dir().file("image.bmp")));
    ASSERT_EQ(image.size(), QSize(kPhotoWidth, kPhotoHeight));

    // Still the portrait it was made from: compared with that picture at the photo's size.
    const QImage source = DrawPortrait(DemoDeck().front().portrait)
                              .scaled(kPhotoWidth, kPhotoHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Sums the differences of all three channels, so the divisor below is 102 * 126 * 3 = 38556
    // and the limit is an average per channel.
    double error = 0;
    for (int y = 0; y < kPhotoHeight; ++y)
        for (int x = 0; x < kPhotoWidth; ++x) {
            const QColor a = image.pixelColor(x, y);
            const QColor b = source.pixelColor(x, y);
            error += std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
        }
    EXPECT_LT(error / (kPhotoWidth * kPhotoHeight * 3), 6.0);
}

TEST_F(GetBmpTest, SuffixIsCheckedFirst)
{
    // The content is a good photo each time, so only the name can cause the refusal.
    for (const char* name : {"image.bmp", "image", "imagewlt", "image.wlt.txt"})
        EXPECT_EQ(Decode(name, Photo()), -2) << name;
    EXPECT_EQ(GetBmp(nullptr, kInterfaceSerial), -2);
    EXPECT_EQ(Decode("IMAGE.WLT", Photo()), 1);
    // The file does not exist either, yet the answer is -2 and not -3.
    EXPECT_EQ(GetBmp(sim.dir().file("none.bmp").c_str(), kInterfaceUsb), -2);
}

TEST_F(GetBmpTest, MissingFileCannotBeOpened)
{
    EXPECT_EQ(GetBmp(sim.dir().file("none.wlt").c_str(), kInterfaceUsb), -3);
    EXPECT_FALSE(std::filesystem::exists(sim.dir().file("none.bmp")));
}

TEST_F(GetBmpTest, ForeignFilesAreNotOurFormat)
{
    std::string otherVersion = Photo();
    // Byte 4, right after the letters IDPH, holds the format version.
    otherVersion[4] = 3;
    for (const std::string& bytes : {std::string(), std::string("IDP"), std::string(1024, '\x55'), otherVersion})
        EXPECT_EQ(Decode("image.wlt", bytes), -4) << bytes.size();
    EXPECT_FALSE(std::filesystem::exists(sim.dir().file("image.bmp")));
}

TEST_F(GetBmpTest, DamagedDataDoesNotDecode)
{
    const std::string photo = Photo();
    // Cut short anywhere after the header, or a run of zero bits (a code longer than any photo has).
    for (size_t size : {size_t(6), size_t(20), photo.size() / 2, photo.size() - 8})
        EXPECT_EQ(Decode("image.wlt", photo.substr(0, size)), -1) << size;
    // The intact six-byte header gets past the format check, so the answer is -1 instead of -4.
    EXPECT_EQ(Decode("image.wlt", photo.substr(0, 6) + std::string(200, '\0')), -1);
    EXPECT_FALSE(std::filesystem::exists(sim.dir().file("image.bmp")));
}

TEST_F(GetBmpTest, DetachedReaderAndInjectedResult)
{
    sim.WriteIni("Attached=0\r\n");
    EXPECT_EQ(Decode("image.wlt", Photo()), -6);
    sim.WriteIni("DecodeResult=-1\r\n");
    EXPECT_EQ(Decode("image.wlt", Photo()), -1);
    sim.WriteIni("DecodeResult=0\r\n");
    // An injected 0 is handed back as it is, without decoding.
    EXPECT_EQ(Decode("image.wlt", Photo()), 0);
    EXPECT_FALSE(std::filesystem::exists(sim.dir().file("image.bmp")));
}

} // namespace
