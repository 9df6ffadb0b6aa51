// The card detail window: its fixed rounded shape and button places, the background, the
// archived photo loaded once, the blacklist mark, dragging by the face, printing, and
// closing by the close button, Esc and Enter.
#include "common/gate/card_detail_dialog.h"
#include "common/gate/card_detail_geometry.h"
#include "common/face/card_face_layout.h"
#include "common/face/card_print.h"
#include "common/gate/dialog_units.h"
#include "gate_test_support.h"
#include "platform/gbk.h"
#include "number_ink.h"
#include "common/record/settings.h"

#include <QImage>
#include <QPrinter>
#include <QSignalSpy>
#include <QTest>
#include <filesystem>

namespace {

// Opens real CIDCardDlg windows and judges them by their pixels, geometry, position and result
// codes. The fixture writes a one-colour bg.bmp and a one-colour photo into the temporary folder
// and then loads the settings, so a single pixel tells which picture is on top. A test that needs
// a card calls fill() before show(), which hands the dialog the record, the photo's path and the
// blacklist flag. Printing runs through a hook that takes the place of the print dialog.
const QRgb kBackground = qRgb(210, 190, 140);
const QRgb kPhoto = qRgb(40, 170, 60);

// Neither fill colour passes: kBackground (210, 190, 140) fails on green and blue, kPhoto (40,
// 170, 60) fails on red. Red pixels found in the photo box therefore come from the mark.
bool IsRed(QRgb pixel) { return qRed(pixel) > 180 && qGreen(pixel) < 90 && qBlue(pixel) < 90; }

// QRect's right() and bottom() are the last column and row inside the box, hence the <=: a 32 x 32
// box gives 1024 tests. The box must lie within the image.
int CountPixels(const QImage& image, const QRect& box, bool (*test)(QRgb))
{
    int count = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            count += test(image.pixel(x, y));
    return count;
}

class CardDetailTest : public GateTest {
protected:
    void SetUp() override
    {
        GateTest::SetUp();
        QImage background(kCardDetailWidth, kCardDetailHeight, QImage::Format_RGB32);
        background.fill(kBackground);
        ASSERT_TRUE(background.save("bg.bmp"));
        // QImage::save creates no folders, so bmp must exist before the photo is saved to
        // photoPath below it.
        std::filesystem::create_directory("bmp");
        QImage photo(102, 126, QImage::Format_RGB32);
        photo.fill(kPhoto);
        ASSERT_TRUE(photo.save(QString::fromStdString(photoPath)));
        LoadSettings(); // no Vossa.ini: the background is <cwd>/bg.bmp
    }
    void TearDown() override
    {
        // The hook outlives the test that set it, and the tests' lambdas capture their locals by
        // reference, so it must be cleared before those locals could be used again.
        SetPrintDialogHook({});
        GateTest::TearDown();
    }

    void fill(CIDCardDlg& dialog, int blacklisted)
    {
        // The sizeof arguments are the capacities of the record's own arrays. The name is
        // converted to GBK first; the digits of the ID number are the same bytes in ASCII and GBK.
        CopyGbk(dialog.m_record.name, sizeof dialog.m_record.name, GbkFromUtf8("林小雨"));
        CopyGbk(dialog.m_record.idNumber, sizeof dialog.m_record.idNumber, "110101199003071234");
        CopyGbk(dialog.m_record.photoPath, sizeof dialog.m_record.photoPath, photoPath);
        dialog.m_bBlacklisted = blacklisted;
    }

    // The base class builds work before this member is initialised, so its folder is already known
    // here.
    const std::string photoPath = work.dir() + "bmp/P110101199003071234_00001.bmp";
    const QRect photoBox = ComputeCardFaceLayout(kCardDetailWidth, kCardDetailHeight).photoBox;
};

} // namespace

TEST_F(CardDetailTest, FixedRoundedWindowWithButtonsBottomRight)
{
    CIDCardDlg dialog;
    dialog.show();
    EXPECT_EQ(dialog.size(), QSize(684, 504));
    EXPECT_TRUE(dialog.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("身份证信息"));
    EXPECT_FALSE(dialog.mask().contains(QPoint(0, 0)));
    EXPECT_TRUE(dialog.mask().contains(QPoint(342, 252)));
    // The buttons touch: 576 + 36 = 612 is where the close button starts. It ends at 648, which
    // leaves 36 pixels to the right edge of the 684 wide window.
    EXPECT_EQ(FindControl(&dialog, kIdDetailPrint)->geometry(), QRect(576, 466, 36, 36));
    EXPECT_EQ(FindControl(&dialog, kIdDetailClose)->geometry(), QRect(612, 466, 36, 36));
}

TEST_F(CardDetailTest, ShowsBackgroundArchivedPhotoAndMark)
{
    // The mark is sought in the top left 32 x 32 pixels of the photo box, while the photo is
    // sampled 30 pixels below its centre, away from that corner.
    const QRect markBox(photoBox.topLeft(), QSize(32, 32));
    const QPoint photoMiddle = photoBox.center() + QPoint(0, 30);
    for (int blacklisted : {0, 1}) {
        SCOPED_TRACE(blacklisted);
        CIDCardDlg dialog;
        fill(dialog, blacklisted);
        dialog.show();
        const QImage shown = dialog.grab().toImage();
        EXPECT_EQ(shown.pixel(5, 250), kBackground);
        EXPECT_EQ(shown.pixel(photoMiddle), kPhoto);
        // Compares two truth values, so one line serves both rounds: more than 50 red pixels with
        // the flag set, at most 50 without it.
        EXPECT_EQ(CountPixels(shown, markBox, IsRed) > 50, blacklisted != 0);
    }
}

TEST_F(CardDetailTest, PhotoIsReadOnceAndMarkStandsWithoutIt)
{
    const QPoint photoMiddle = photoBox.center() + QPoint(0, 30);
    CIDCardDlg dialog;
    fill(dialog, 1);
    dialog.show();
    EXPECT_EQ(dialog.grab().toImage().pixel(photoMiddle), kPhoto);
    std::filesystem::remove(photoPath);
    // The file is gone by now, so this second grab can show the photo only if the dialog kept it
    // from the first.
    EXPECT_EQ(dialog.grab().toImage().pixel(photoMiddle), kPhoto);

    // A new dialog has no photo kept from earlier, so it must show the background there and still
    // draw the mark.
    CIDCardDlg withoutPhoto;
    fill(withoutPhoto, 1);
    withoutPhoto.show();
    const QImage shown = withoutPhoto.grab().toImage();
    EXPECT_EQ(shown.pixel(photoMiddle), kBackground);
    EXPECT_GT(CountPixels(shown, QRect(photoBox.topLeft(), QSize(32, 32)), IsRed), 50);
}

TEST_F(CardDetailTest, CloseButtonEscAndEnterEndIt)
{
    struct Case {
        const char* how;
        Qt::Key key; // Qt::Key_unknown: the close button
        int result;
    };
    const Case cases[] = {{"close button", Qt::Key_unknown, QDialog::Rejected},
                          {"Esc", Qt::Key_Escape, QDialog::Rejected},
                          {"Return", Qt::Key_Return, QDialog::Accepted},
                          {"keypad Enter", Qt::Key_Enter, QDialog::Accepted}};
    int printDialogs = 0;
    // The comma operator counts the call and then answers false, whereas the printing test answers
    // true to let the job go ahead.
    SetPrintDialogHook([&](QPrinter&, QWidget*) { return ++printDialogs, false; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        CIDCardDlg dialog;
        dialog.show();
        // The focus on the print button must not turn Enter into a print.
        auto* print = qobject_cast<QAbstractButton*>(FindControl(&dialog, kIdDetailPrint));
        print->setFocus();
        // The key is sent to the print button itself, the widget that would act on it if the
        // dialog did not take Enter for closing.
        if (c.key == Qt::Key_unknown)
            QTest::mouseClick(FindControl(&dialog, kIdDetailClose), Qt::LeftButton);
        else
            QTest::keyClick(print, c.key);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), c.result);
    }
    EXPECT_EQ(printDialogs, 0);
}

TEST_F(CardDetailTest, FaceDragsTheWindow)
{
    CIDCardDlg dialog;
    dialog.show();
    const QPoint start = dialog.pos();
    QTest::mousePress(&dialog, Qt::LeftButton, {}, QPoint(100, 100));
    QTest::mouseMove(&dialog, QPoint(150, 130));
    QTest::mouseRelease(&dialog, Qt::LeftButton, {}, QPoint(150, 130));
    // The points are relative to the window: (150, 130) - (100, 100) = (50, 30). The release
    // repeats the same local point and must not add a second shift.
    EXPECT_EQ(dialog.pos(), start + QPoint(50, 30));
}

TEST_F(CardDetailTest, PrintButtonPrintsTheShownRecord)
{
    const std::string pdf = work.file("card.pdf");
    QWidget* dialogOwner = nullptr;
    // Takes the place of the print dialog: it directs the printer to a PDF file, and the true lets
    // printing proceed with nobody at the screen.
    SetPrintDialogHook([&](QPrinter& printer, QWidget* owner) {
        dialogOwner = owner;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(pdf));
        return true;
    });
    CIDCardDlg dialog;
    fill(dialog, 1);
    dialog.show();
    QTest::mouseClick(FindControl(&dialog, kIdDetailPrint), Qt::LeftButton);
    EXPECT_EQ(dialogOwner, &dialog);
    EXPECT_TRUE(dialog.isVisible());
    ASSERT_TRUE(std::filesystem::exists(pdf));
    // Only the size is looked at, as a sign that a page was really written.
    EXPECT_GT(std::filesystem::file_size(pdf), 1000u);
}

// The face at the window's fixed size: the photo fills its box untouched, and the ID
// number's eighteen half-em characters end left of it.
TEST_F(CardDetailTest, IdNumberInkEndsLeftOfThePhotoBox)
{
    CIDCardDlg dialog;
    // Not blacklisted, because the mark would cover photo pixels and break the full count below.
    fill(dialog, 0);
    dialog.show();
    const QImage shown = dialog.grab().toImage();
    const CardFaceLayout face = ComputeCardFaceLayout(kCardDetailWidth, kCardDetailHeight);
    EXPECT_EQ(CountPixels(shown, photoBox, [](QRgb p) { return p == kPhoto; }), photoBox.width() * photoBox.height());
    const QPoint id = face.idNumber.point;
    const int lastInk = LastInkColumn(shown, id, face.valueHeight, photoBox.left());
    // Eighteen half-em characters make 9 em, with valueHeight as the em: at a height of 20 the
    // number ends 180 pixels right of id.x().
    const int end = id.x() + 9 * face.valueHeight;
    // The last glyph need not fill its cell, so the ink may stop short by less than a fifth of an
    // em. At a height of 20 the last ink column must lie 177 to 180 pixels right of id.x().
    EXPECT_GT(lastInk, end - face.valueHeight / 5);
    EXPECT_LE(lastInk, end);
}
