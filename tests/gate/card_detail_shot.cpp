// Makes the picture of the card detail window for the README: a demo person's card as an
// archived read (decoded text, photo through the card's photo codec), drawn by the real
// window and saved as a PNG with the rounded outline transparent.
// Usage: card_detail_shot OUTPUT.png   (run under a display, e.g. xvfb-run -a)
#include "common/gate/card_detail_dialog.h"
#include "readersim/card_fields.h"
#include "assets/card_pictures.h"
#include "readersim/demo_deck.h"
#include "common/face/fonts.h"
#include "platform/gbk.h"
#include "platform/gbk_qt.h"
#include "common/record/identity_record.h"
#include "common/record/settings.h"
#include "readersim/wlt_codec.h"
#include "readersim/card_writer.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <cstdio>

namespace {

// The demo person's photo as the reader would deliver it, after compression.
QImage CardPhoto(const DemoCard& card)
{
    const std::vector<uint8_t> rgb = PhotoRgbFromImage(DrawPortrait(card.portrait));
    const std::vector<uint8_t> stored = EncodePhoto(rgb.data());
    const DecodedPhoto decoded = DecodePhoto(stored.data(), stored.size());
    QImage photo(decoded.rgb.data(), kPhotoWidth, kPhotoHeight, kPhotoWidth * 3, QImage::Format_RGB888);
    return photo.copy();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: card_detail_shot OUTPUT.png\n");
        return 2;
    }
    const QString output = QDir::current().absoluteFilePath(QString::fromLocal8Bit(argv[1]));
    InstallFontSubstitutions();

    QTemporaryDir work;
    if (!work.isValid() || !QDir::setCurrent(work.path()))
        return 1;
    BackgroundPicture().save("bg.bmp");
    LoadSettings();

    const DemoCard card = DemoDeck().at(1);
    CIDCardDlg dialog;
    DecodeBaseMessage(dialog.m_record, BuildBaseMessage(card.fields).bytes.data());
    const std::string photoPath = GbkFromQString(work.filePath("P" + QString::fromStdString(card.fields.idNumber) + "_00001.bmp"));
    CardPhoto(card).save(QStringFromGbk(photoPath));
    CopyGbk(dialog.m_record.photoPath, sizeof dialog.m_record.photoPath, photoPath);
    dialog.m_bBlacklisted = 1;
    dialog.show();

    QImage shot = dialog.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const QRegion outline = dialog.mask();
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (!outline.contains(QPoint(x, y)))
                shot.setPixel(x, y, qRgba(0, 0, 0, 0));
    if (!shot.save(output)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(output));
        return 1;
    }
    return 0;
}
