// The print job and the page composition.
#include "common/face/card_print.h"

#include "common/face/bmp_drawing.h"
#include "common/face/card_face.h"
#include "platform/files.h"
#include "common/face/fonts.h"
#include "platform/gbk.h"
#include "platform/gbk_qt.h"
#include "common/face/print_geometry.h"
#include "common/face/print_job_check.h"
#include "common/record/settings.h"
#include "common/face/text_drawing.h"

#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <filesystem>
#include <functional>
#include <string>

namespace {

PrintDialogHook& DialogHook()
{
    static PrintDialogHook hook;
    return hook;
}

bool AskForPrinter(QPrinter& printer, QWidget* owner)
{
    if (DialogHook())
        return DialogHook()(printer, owner);
    QPrintDialog dialog(&printer, owner);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    dialog.setMinMax(1, 1);
    return dialog.exec() == QDialog::Accepted;
}

QFont PrintFont(int cellHeight)
{
    return CellHeightFont(QStringLiteral("黑体"), cellHeight, QFont::Normal);
}

// Moves the drawing origin to a side's offset, like setting the viewport origin.
void SetOrigin(QPainter& painter, const QTransform& page, const QPoint& origin)
{
    painter.setTransform(QTransform::fromTranslate(origin.x(), origin.y()) * page);
}

// The photo goes through an image of its box so its key-coloured background lets the
// template show through.
void DrawPhoto(QPainter& painter, const QRect& box, const char* photoPath)
{
    QImage photo(box.size(), QImage::Format_RGB32);
    photo.fill(kPhotoKeyColour);
    QPainter photoPainter(&photo);
    const int result = DrawBmpFile(photoPainter, 0, 0, box.width(), box.height(), photoPath);
    photoPainter.end();
    if (result == kBmpDrawn)
        DrawColorKeyed(painter, box.x(), box.y(), box.width(), box.height(), photo, 0, 0, 0, 0, kPhotoKeyColour);
}

void DrawBoxText(QPainter& painter, const CardPrintGeometry& geometry, const PrintFields& fields, int index)
{
    DrawTextIn(painter, geometry.textBoxes[index], Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop,
               QStringFromGbk(fields[index]));
}

} // namespace

void SetPrintDialogHook(PrintDialogHook hook)
{
    DialogHook() = std::move(hook);
}

int ComposeCardPrint(QPainter& painter, const PrintFields& fields, int /*count*/, const char* photoPath,
                     const char* directory)
{
    const Settings& settings = GetSettings();
    const PrintOffsets offsets{settings.xPosFront, settings.yPosFront, settings.xPosBack, settings.yPosBack};
    const QPaintDevice* device = painter.device();
    const CardPrintGeometry g = ComputeCardPrintGeometry(device->logicalDpiX(), device->logicalDpiY(), offsets);
    const std::string folder(directory);
    const QRect& card = g.cardPicture;

    painter.save();
    const QTransform page = painter.transform();
    painter.setBackgroundMode(Qt::TransparentMode);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.setPen(Qt::black);

    SetOrigin(painter, page, g.frontOrigin);
    DrawBmpFile(painter, card.x(), card.y(), card.width(), card.height(), (folder + "/front.bmp").c_str());
    DrawPhoto(painter, g.photo, photoPath);
    painter.setFont(PrintFont(g.nameFontHeight));
    DrawTextAt(painter, g.name, QStringFromGbk(fields[PrintName]));
    painter.setFont(PrintFont(g.textFontHeight));
    for (int index = PrintSex; index <= PrintAddress; ++index)
        DrawBoxText(painter, g, fields, index);
    DrawIdDigits(painter, fields[PrintIdNumber].c_str(), (folder + "/num.dat").c_str());

    SetOrigin(painter, page, g.backOrigin);
    DrawBmpFile(painter, card.x(), card.y(), card.width(), card.height(), (folder + "/back.bmp").c_str());
    DrawBoxText(painter, g, fields, PrintIssuer);
    DrawBoxText(painter, g, fields, PrintValidPeriod);

    painter.restore();
    return 1;
}

int ComposeFacePrint(QPainter& painter, const IdentityRecord& record)
{
    // A face client whose card outline has nearly the card's proportions; it is then
    // scaled so that the outline is the card's size on paper.
    constexpr int kFaceWidth = 1048;
    constexpr int kFaceHeight = 960;
    const Settings& settings = GetSettings();
    const PrintOffsets offsets{settings.xPosFront, settings.yPosFront, settings.xPosBack, settings.yPosBack};
    const QPaintDevice* device = painter.device();
    const CardPrintGeometry g = ComputeCardPrintGeometry(device->logicalDpiX(), device->logicalDpiY(), offsets);
    const CardFaceLayout layout = ComputeCardFaceLayout(kFaceWidth, kFaceHeight);
    const QRect outline = layout.outerBevel.box;
    const double scaleX = double(g.cardPicture.width()) / outline.width();
    const double scaleY = double(g.cardPicture.height()) / outline.height();

    painter.save();
    painter.translate(g.frontOrigin);
    painter.scale(scaleX, scaleY);
    painter.translate(-outline.left(), 0);
    CardPhotoCache photo;
    DrawCardFace(painter, QRect(0, 0, kFaceWidth, kFaceHeight), record, nullptr, &photo, false, nullptr,
                 CardFaceVariant::Detail);
    painter.restore();
    return 1;
}

namespace {

// Asks for a printer, lays out the page from the device's printable area and hands it to
// the print system; the operator's one line when the print system refused or failed the
// job, else empty (also when the dialog was cancelled).
QString PrintPage(QWidget* owner, const std::function<void(QPainter&)>& compose)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setCopyCount(1);
    if (!AskForPrinter(printer, owner))
        return QString();
    // The offsets count from the corner of the area the device can print, so the page's
    // margins are the device's own: Qt's default of 10 pt would push both sides right and
    // down on a printer that prints to the paper's edge (PDF queues, borderless printers).
    printer.setPageMargins(printer.pageLayout().minimumMargins(), printer.pageLayout().units());
    printer.setDocName(QStringLiteral("IDCard"));
    QPainter painter;
    if (!painter.begin(&printer))
        return QString();
    compose(painter);
    painter.end(); // hands the page to the print system
    const bool toPrintSystem = printer.outputFormat() == QPrinter::NativeFormat && printer.outputFileName().isEmpty() &&
                               !printer.printerName().isEmpty();
    return toPrintSystem ? PrintJobFailure(printer.printerName()) : QString();
}

} // namespace

QString PrintRecord(QWidget* owner, const IdentityRecord& record)
{
    if (record.cardKind == '\0' || record.cardKind == kResidentKind)
        return PrintCard(owner, BuildPrintFields(record), kPrintFieldCount, record.photoPath);
    return PrintPage(owner, [&](QPainter& painter) { ComposeFacePrint(painter, record); });
}

QString PrintCard(QWidget* owner, const PrintFields& fields, int count, const char* photoPath)
{
    // The templates are read from the working directory as it is once the dialog closes,
    // and that directory is kept whatever happens while printing.
    std::error_code ignored;
    const std::filesystem::path workingDir = std::filesystem::current_path(ignored);
    const QString failure = PrintPage(owner, [&](QPainter& painter) {
        const std::string directory = CurrentDirGbk();
        ComposeCardPrint(painter, fields, count, photoPath, directory.c_str());
    });
    std::filesystem::current_path(workingDir, ignored);
    return failure;
}
