// Looks icons and bitmaps up by resource number and draws them at the size asked for.
#include "assets/resources.h"

#include "assets/card_pictures.h"
#include "assets/icon_drawings.h"

#include <QPainter>

namespace {

using Drawing = void (*)(QPainter&);

// Turns a resource number into a picture. Icons go through this table to a drawing function, which
// Render runs on a new canvas of the size asked for; a number without an icon gives null, and the
// public functions pass that on as a null image or icon. Bitmaps have a switch of their own, with
// the button faces drawn by Render at grid size and the banner made elsewhere. No picture is kept,
// so each call draws again.
Drawing IconDrawing(int id)
{
    switch (id) {
    case kIconApp: return DrawAppIcon;
    case kIconBlacklistMark: return DrawNoEntryMark;
    case kIconYearNode: return DrawYearNodeIcon;
    case kIconMonthNode: return DrawMonthNodeIcon;
    case kIconQuery: return DrawQueryIcon;
    case kIconConfig: return DrawConfigIcon;
    case kIconMinimize: return DrawMinimizeIcon;
    case kIconPrint: return DrawPrintIcon;
    case kIconExit: return DrawExitIcon;
    case kIconBlacklist: return DrawBlacklistIcon;
    default: return nullptr;
    }
}

constexpr int kGrid = 48;

QImage Render(Drawing drawing, int width, int height, bool transparent)
{
    QImage image(width, height, transparent ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    // A new QImage holds undefined pixels, so it is filled before anything is painted.
    image.fill(transparent ? Qt::transparent : Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // The drawings keep to their 48-unit grid: at 16 pixels the scale is 1/3 and a 1.5 outline
    // becomes half a pixel.
    painter.scale(qreal(width) / kGrid, qreal(height) / kGrid);
    drawing(painter);
    return image;
}

} // namespace

QImage ResourceIconImage(int id, int size)
{
    const Drawing drawing = IconDrawing(id);
    if (drawing == nullptr || size <= 0)
        return QImage();
    return Render(drawing, size, size, true);
}

QIcon ResourceIcon(int id)
{
    QIcon icon;
    for (int size : {16, 32, 48}) {
        const QImage image = ResourceIconImage(id, size);
        // An unknown number already fails at the first size, so a partly filled icon is not
        // returned.
        if (image.isNull())
            return QIcon();
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

QImage ResourceBitmapImage(int id)
{
    switch (id) {
    case kBitmapExit: return Render(DrawExitButtonBitmap, kGrid, kGrid, false);
    case kBitmapPrint: return Render(DrawPrintButtonBitmap, kGrid, kGrid, false);
    case kBitmapBanner: return BannerPicture();
    default: return QImage();
    }
}

QPixmap ResourceBitmap(int id)
{
    const QImage image = ResourceBitmapImage(id);
    return image.isNull() ? QPixmap() : QPixmap::fromImage(image);
}
