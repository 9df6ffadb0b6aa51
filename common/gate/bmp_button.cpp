// Drawing of the bitmap button. The bitmap is taken from the resources and scaled at
// every paint; nothing is cached.
#include "common/gate/bmp_button.h"

#include "common/face/frame_3d.h"
#include "assets/resources.h"

#include <QPainter>

CBmpButton::CBmpButton(int bitmapId, QWidget* parent) : QPushButton(parent), m_nBitmapId(bitmapId)
{
    // The dialog's Enter goes to the dialog, never to a picture button that has the focus.
    setAutoDefault(false);
}

void CBmpButton::SetBitmap(int bitmapId)
{
    m_nBitmapId = bitmapId;
    update();
}

void CBmpButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect face = rect();
    if (m_nBitmapId != 0) {
        const QPixmap bitmap = ResourceBitmap(m_nBitmapId);
        if (!bitmap.isNull()) {
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawPixmap(face, bitmap);
        }
    } else {
        painter.fillRect(face, m_crBackground);
        if (!text().isEmpty()) {
            painter.setPen(Qt::black);
            painter.drawText(face, Qt::AlignCenter | Qt::TextSingleLine, text());
        }
    }
    const QColor buttonFace = palette().color(QPalette::Button);
    const QColor buttonShadow = palette().color(QPalette::Dark);
    if (isDown())
        DrawFrame3d(painter, face, buttonShadow, buttonFace);
    else
        DrawFrame3d(painter, face, buttonFace, buttonShadow);
}
