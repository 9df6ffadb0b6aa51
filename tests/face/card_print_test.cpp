// Card printing: the texts taken from a record, the page geometry at 600 dpi, the page
// composed from real template, photo and glyph files, and a whole job printed to PDF.
#include "common/face/bmp_drawing.h"
#include "assets/bmp_encode.h"
#include "common/face/card_print.h"
#include "common/face/fonts.h"
#include "platform/gbk.h"
#include "assets/glyph_file.h"
#include "common/face/print_geometry.h"
#include "common/record/settings.h"
#include "temp_dir.h"

#include <QFile>
#include <QPainter>
#include <QPrinter>
#include <fstream>
#include <gtest/gtest.h>

namespace {

void WriteFile(const std::string& path, const std::string& bytes)
{
    // The temporary stream closes at the end of the statement, so the bytes are on disk before the
    // next call reads them. Binary mode keeps CR LF pairs and bitmap bytes unchanged.
    std::ofstream(path, std::ios::binary) << bytes;
}

QImage Solid(int w, int h, QRgb colour)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Both template colours sum to 630 and count as light, as white does. The photo ink sums to 180
// and counts as dark, so dark pixels can stand for text only outside the photo.
bool IsDark(QRgb p) { return qRed(p) + qGreen(p) + qBlue(p) < 200; }

int CountDark(const QImage& image, const QRect& area)
{
    int count = 0;
    // Clipping keeps pixel() within the image. An area wholly outside becomes empty and counts 0.
    const QRect clipped = area.intersected(image.rect());
    for (int y = clipped.top(); y <= clipped.bottom(); ++y)
        for (int x = clipped.left(); x <= clipped.right(); ++x)
            count += IsDark(image.pixel(x, y)) ? 1 : 0;
    return count;
}

IdentityRecord RecordOf(const char* nameUtf8, const char* birthUtf8)
{
    // Zeroing leaves every field that is not copied below as an empty string.
    IdentityRecord r{};
    CopyGbk(r.name, sizeof r.name, GbkFromUtf8(nameUtf8));
    CopyGbk(r.birthDate, sizeof r.birthDate, GbkFromUtf8(birthUtf8));
    return r;
}

struct NameCase {
    const char* name;
    const char* printed;
};

class PrintNameRule : public ::testing::TestWithParam<NameCase> {};

// The blank follows the GBK length, not the script: 张三 and Anna both take four bytes and are split
// after the second, while Li (two bytes) and 林晓雯 (six) stay whole.
TEST_P(PrintNameRule, OnlyTwoCharacterNamesGetABlank)
{
    const PrintFields fields = BuildPrintFields(RecordOf(GetParam().name, ""));
    EXPECT_EQ(fields[PrintName], GbkFromUtf8(GetParam().printed));
}

INSTANTIATE_TEST_SUITE_P(Names, PrintNameRule,
                         ::testing::Values(NameCase{"张三", "张 三"}, NameCase{"林", "林"},
                                           NameCase{"林晓雯", "林晓雯"}, NameCase{"Li", "Li"},
                                           NameCase{"Anna", "An na"}, NameCase{"", ""}));

TEST(PrintFields, BirthDateSplitsIntoYearMonthDay)
{
    PrintFields fields = BuildPrintFields(RecordOf("林", "1980年05月07日"));
    EXPECT_EQ(fields[PrintBirthYear], "1980");
    EXPECT_EQ(fields[PrintBirthMonth], "05");
    EXPECT_EQ(fields[PrintBirthDay], "07");

    // An empty date must give three empty parts, not leftovers of the previous fields.
    fields = BuildPrintFields(RecordOf("林", ""));
    EXPECT_EQ(fields[PrintBirthYear], "");
    EXPECT_EQ(fields[PrintBirthMonth], "");
    EXPECT_EQ(fields[PrintBirthDay], "");
}

TEST(PrintGeometry, FiguresAt600Dpi)
{
    // The offsets are in tenths of a millimetre and the last one moves the back down: 600 is 60
    // mm, and 60 / 25.4 * 600 gives 1417 whole pixels.
    const CardPrintGeometry g = ComputeCardPrintGeometry(600, 600, PrintOffsets{0, 0, 0, 600});
    EXPECT_EQ(g.cardPicture, QRect(0, 0, 2022, 1275));
    EXPECT_EQ(g.photo, QRect(1263, 188, 614, 755));
    EXPECT_EQ(g.firstGlyph, QRect(708, 1062, 47, 70));
    EXPECT_EQ(g.glyphStep, 58);
    EXPECT_EQ(g.name, QPoint(401, 188));
    EXPECT_EQ(g.textBoxes[PrintSex], QRect(401, 354, 826, 212));
    EXPECT_EQ(g.textBoxes[PrintIssuer], QRect(862, 921, 826, 212));
    EXPECT_EQ(g.frontOrigin, QPoint(0, 0));
    EXPECT_EQ(g.backOrigin, QPoint(0, 1417)); // 60 mm below the front
    EXPECT_EQ(g.nameFontHeight, 75);
    EXPECT_EQ(g.textFontHeight, 70);
}

TEST(PrintGeometry, AxesConvertWithTheirOwnResolution)
{
    // Across, 10 mm at 300 dpi is 118 pixels and the card is half as wide as at 600 dpi; down, the
    // 600 dpi height of 1275 stays.
    const CardPrintGeometry g = ComputeCardPrintGeometry(300, 600, PrintOffsets{100, 0, 0, 0});
    EXPECT_EQ(g.cardPicture, QRect(0, 0, 1011, 1275));
    EXPECT_EQ(g.frontOrigin, QPoint(118, 0));
}

constexpr QRgb kFrontColour = 0xFFC8E6C8;
constexpr QRgb kBackColour = 0xFFE6C8C8;
constexpr QRgb kPhotoInk = 0xFF142878;

// A working directory with templates, glyphs, a photo on a key-coloured background and a
// settings file that puts the back 60 mm below the front.
class CardPrintTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallFontSubstitutions();
        // The settings file must exist before LoadSettings runs. Its 60 is in millimetres and
        // matches the 600 tenths given to the geometry in g.
        WriteFile(dir.file("Vossa.ini"), "[Print]\r\nyPosBack=60\r\n");
        LoadSettings();
        WriteFile(dir.file("front.bmp"), EncodeBmp24(Solid(856, 540, kFrontColour)));
        WriteFile(dir.file("back.bmp"), EncodeBmp24(Solid(856, 540, kBackColour)));
        WriteFile(dir.file("num.dat"), BuildGlyphFile());
        QImage photo = Solid(102, 126, kPhotoKeyColour);
        // The unnamed painter ends with this statement, so the photo is complete when it is
        // encoded. The square covers columns 30 to 69 and rows 40 to 79 of the 102 by 126 picture.
        QPainter(&photo).fillRect(30, 40, 40, 40, QColor::fromRgb(kPhotoInk));
        WriteFile(dir.file("photo.bmp"), EncodeBmp24(photo));
    }

    // Name, birth date, sex and issuer are always filled; only the number varies, and an empty one
    // leaves the number line blank.
    static PrintFields Fields(const char* idNumber)
    {
        IdentityRecord r = RecordOf("张三", "1980年05月07日");
        CopyGbk(r.sex, sizeof r.sex, GbkFromUtf8("男"));
        CopyGbk(r.issuer, sizeof r.issuer, GbkFromUtf8("样本市公安局"));
        CopyGbk(r.idNumber, sizeof r.idNumber, idNumber);
        return BuildPrintFields(r);
    }

    QImage Compose(const PrintFields& fields, const std::string& photo)
    {
        // The page must reach below the back, which ends at row 1417 + 1275 = 2692.
        QImage page = Solid(2200, 2800, 0xFFFFFFFF);
        // The resolution has to be set before the painter opens on the page, as the layout in
        // pixels depends on it: 600 / 0.0254 is 23622 dots per metre.
        page.setDotsPerMeterX(23622); // 600 dpi
        page.setDotsPerMeterY(23622);
        QPainter painter(&page);
        EXPECT_EQ(ComposeCardPrint(painter, fields, kPrintFieldCount, photo.c_str(), dir.path().c_str()), 1);
        return page;
    }

    TempDir dir{true};
    // Expected positions, computed with the same resolution and back offset that Compose gets from
    // the page and the settings file.
    const CardPrintGeometry g = ComputeCardPrintGeometry(600, 600, PrintOffsets{0, 0, 0, 600});
};

TEST_F(CardPrintTest, TemplatesFillTheCardAtLifeSize)
{
    const QImage page = Compose(Fields(""), "");
    // The card is 2022 pixels wide, so column 2021 is its last and column 2022 is already paper.
    // The 856 by 540 template must therefore be stretched to the full card.
    EXPECT_EQ(page.pixel(2021, 5), kFrontColour);
    EXPECT_EQ(page.pixel(2022, 5), 0xFFFFFFFFu);
    EXPECT_EQ(page.pixel(5, 1274), kFrontColour);
    EXPECT_EQ(page.pixel(5, 1300), 0xFFFFFFFFu);
    EXPECT_EQ(page.pixel(5, 1417), kBackColour);
    EXPECT_EQ(page.pixel(2021, 1417 + 1274), kBackColour);
    // Nothing to print: no photo, no texts, no number.
    EXPECT_EQ(page.pixel(g.photo.center()), kFrontColour);
    EXPECT_EQ(CountDark(page, g.firstGlyph), 0);
}

TEST_F(CardPrintTest, KeyColouredPhotoPixelsLetTheTemplateShow)
{
    const QImage page = Compose(Fields(""), dir.file("photo.bmp"));
    const QRect& photo = g.photo;
    // The photo grows about six times, to 614 by 755, so the ink square spans roughly columns 181
    // to 421 and rows 240 to 479. This point lies in its middle; the next two fall on key colour
    // near opposite corners.
    EXPECT_EQ(page.pixel(photo.x() + 300, photo.y() + 360), kPhotoInk);
    EXPECT_EQ(page.pixel(photo.x() + 20, photo.y() + 20), kFrontColour);
    EXPECT_EQ(page.pixel(photo.right() - 2, photo.bottom() - 2), kFrontColour);
}

TEST_F(CardPrintTest, IdNumberIsDrawnGlyphByGlyph)
{
    const QImage page = Compose(Fields("11010119800507002X"), "");
    for (int i = 0; i < 18; ++i)
        EXPECT_GT(CountDark(page, g.firstGlyph.translated(i * g.glyphStep, 0)), 100) << "glyph " << i;
    // Glyphs are 47 wide at a step of 58, which leaves 11 columns between the first two. Ink there
    // would mean a wrong width or step.
    const QRect gap(g.firstGlyph.right() + 1, g.firstGlyph.y(), g.glyphStep - g.firstGlyph.width(), 70);
    EXPECT_EQ(CountDark(page, gap), 0);
}

TEST_F(CardPrintTest, LowerCaseXEndsTheNumber)
{
    const QImage page = Compose(Fields("11010119800507002x"), "");
    // Index 16 is the seventeenth and last digit, which is still drawn; the place after it must
    // stay empty because a small x has no glyph here.
    EXPECT_GT(CountDark(page, g.firstGlyph.translated(16 * g.glyphStep, 0)), 100);
    EXPECT_EQ(CountDark(page, g.firstGlyph.translated(17 * g.glyphStep, 0)), 0);
}

TEST_F(CardPrintTest, TextsGoToTheirSides)
{
    const QImage page = Compose(Fields(""), "");
    // The name has only a starting point, so a box of the name font's height, 75, is laid there.
    EXPECT_GT(CountDark(page, QRect(g.name, QSize(200, 75))), 200);
    EXPECT_GT(CountDark(page, g.textBoxes[PrintSex]), 200);
    EXPECT_GT(CountDark(page, g.textBoxes[PrintBirthYear]), 200);
    // Boxes of back texts are relative to the back's own corner and need its origin added to
    // become page positions.
    EXPECT_GT(CountDark(page, g.textBoxes[PrintIssuer].translated(g.backOrigin)), 200);
}

TEST_F(CardPrintTest, DrawBmpFileResults)
{
    QImage target = Solid(300, 300, 0xFFFFFFFF);
    QPainter painter(&target);
    WriteFile(dir.file("empty.bmp"), "");
    WriteFile(dir.file("junk.bmp"), "not a picture at all");
    WriteFile(dir.file("small.bmp"), EncodeBmp24(Solid(20, 10, kBackColour)));
    // Zero width and height ask for the picture's own size. The three failures have distinct
    // results, so a missing file can be told from an empty one and from one without a picture.
    EXPECT_EQ(DrawBmpFile(painter, 0, 0, 0, 0, dir.file("missing.bmp").c_str()), kBmpCannotOpen);
    EXPECT_EQ(DrawBmpFile(painter, 0, 0, 0, 0, dir.file("empty.bmp").c_str()), kBmpEmpty);
    EXPECT_EQ(DrawBmpFile(painter, 0, 0, 0, 0, dir.file("junk.bmp").c_str()), kBmpNoPicture);
    EXPECT_EQ(DrawBmpFile(painter, 100, 100, 0, 0, dir.file("small.bmp").c_str()), kBmpDrawn);
    painter.end();
    // A 20 by 10 picture at (100, 100) ends at column 119 and row 109; the next column and the
    // next row stay white.
    EXPECT_EQ(target.pixel(119, 109), kBackColour); // its own size
    EXPECT_EQ(target.pixel(120, 109), 0xFFFFFFFFu);
    EXPECT_EQ(target.pixel(119, 110), 0xFFFFFFFFu);
}

TEST_F(CardPrintTest, ShortOrMissingGlyphFileDrawsNoNumber)
{
    QImage page = Solid(2200, 1300, 0xFFFFFFFF);
    page.setDotsPerMeterX(23622);
    page.setDotsPerMeterY(23622);
    QPainter painter(&page);
    // One byte less than the full size is enough to refuse the whole file, even though the glyphs
    // for 1, 2 and 3 are asked for.
    WriteFile(dir.file("short.dat"), BuildGlyphFile().substr(0, kGlyphFileSize - 1));
    EXPECT_EQ(DrawIdDigits(painter, "123", dir.file("short.dat").c_str()), 0);
    EXPECT_EQ(DrawIdDigits(painter, "123", dir.file("none.dat").c_str()), 0);
    painter.end();
    EXPECT_EQ(CountDark(page, g.firstGlyph), 0);
}

TEST(DrawColorKeyed, StretchesWhenTheSourceSizeDiffers)
{
    QImage source = Solid(2, 2, kPhotoKeyColour);
    source.setPixel(1, 1, kPhotoInk);
    QImage target = Solid(4, 4, kFrontColour);
    QPainter painter(&target);
    // Each source pixel becomes a 2 by 2 block. Target (1, 1) still comes from the keyed source
    // (0, 0) and keeps its colour, while (2, 2) is the first from the inked (1, 1).
    DrawColorKeyed(painter, 0, 0, 4, 4, source, 0, 0, 2, 2, kPhotoKeyColour);
    painter.end();
    EXPECT_EQ(target.pixel(0, 0), kFrontColour);
    EXPECT_EQ(target.pixel(1, 1), kFrontColour);
    EXPECT_EQ(target.pixel(2, 2), kPhotoInk);
    EXPECT_EQ(target.pixel(3, 3), kPhotoInk);
}

TEST_F(CardPrintTest, PrintCardWritesARealPdfPage)
{
    const std::string pdf = dir.file("card.pdf");
    int dialogs = 0;
    // The hook stands in for the dialog: it directs the printer to a PDF file at 600 dpi, and
    // returning true accepts the job.
    SetPrintDialogHook([&](QPrinter& printer, QWidget*) {
        ++dialogs;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(pdf));
        printer.setResolution(600);
        return true;
    });
    PrintCard(nullptr, Fields("11010119800507002X"), kPrintFieldCount, dir.file("photo.bmp").c_str());
    // The hook refers to local variables of this test, so it is removed before they go out of
    // scope and before an ASSERT can return early.
    SetPrintDialogHook({});

    EXPECT_EQ(dialogs, 1);
    QFile file(QString::fromStdString(pdf));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF-"));
    // The character after Page matters: it keeps the page tree's "/Type /Pages" out of the count.
    EXPECT_EQ(bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r") + bytes.count("/Type /Page "), 1);
    EXPECT_GT(bytes.size(), 20000); // the templates are in it
    EXPECT_EQ(std::filesystem::current_path(), dir.path());
}

TEST_F(CardPrintTest, CancelledDialogPrintsNothing)
{
    const std::string pdf = dir.file("cancelled.pdf");
    // The output file is set up as for a real job before false is returned, so a job started
    // despite the cancel would leave a file.
    SetPrintDialogHook([&](QPrinter& printer, QWidget*) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(pdf));
        return false;
    });
    PrintCard(nullptr, Fields(""), kPrintFieldCount, "");
    SetPrintDialogHook({});
    EXPECT_FALSE(std::filesystem::exists(pdf));
}

} // namespace
