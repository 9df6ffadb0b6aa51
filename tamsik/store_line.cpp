// Placing and drawing the store line.
#include "tamsik/store_line.h"

#include "common/face/card_face_layout.h"
#include "common/face/fonts.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace {

// Clear of the window's rounded corners (50-pixel ellipses) with a little room.
constexpr int kSideMargin = 28;
// The line's colour: the status line's, lighter, so it reads as a note beside the card.
const QColor kColour(128, 64, 96);

QFont LineFont(int bandHeight)
{
    QFont font = CellHeightFont(QStringLiteral("黑体"), std::max(11, bandHeight * 3 / 5), QFont::Normal);
    return font;
}

} // namespace

QRect StoreLineRect(const QSize& client)
{
    const CardFaceLayout layout = ComputeCardFaceLayout(client.width(), client.height());
    const int band = 3 * layout.r - layout.headline1Height;
    return QRect(kSideMargin, 0, std::max(0, client.width() - 2 * kSideMargin), std::max(0, band));
}

void DrawStoreLine(QPainter& painter, const QSize& client, const QString& text)
{
    const QRect band = StoreLineRect(client);
    if (band.isEmpty() || text.isEmpty())
        return;
    painter.save();
    const QFont font = LineFont(band.height());
    painter.setFont(font);
    painter.setPen(kColour);
    painter.setClipRect(band);
    const QString shown = QFontMetrics(font).elidedText(text, Qt::ElideRight, band.width());
    painter.drawText(band, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    painter.restore();
}
