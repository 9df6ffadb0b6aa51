// The icon pictures, drawn with plain shapes on a 48 x 48 grid.
#include "assets/icon_drawings.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace {

// Draws each icon straight onto the caller's painter, in coordinates from 0 to 48, from a few
// shared helpers for sheets, blocks, persons, printers, doors and captions. Later shapes cover
// earlier ones, so the order of the calls decides what is in front. The helpers set the pen, and
// most the brush, and leave them set, so each drawing must choose its own before it paints with
// plain painter calls.
const QColor kOutline(40, 40, 40);
const QColor kRed(210, 30, 30);
const QColor kBlue(40, 90, 170);
const QColor kButtonGrey(212, 208, 200);

void Pen(QPainter& p, const QColor& colour, qreal width)
{
    // Only the pen changes here; a closed shape drawn next is still filled with whatever brush was
    // set before.
    p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
}

// A white sheet with a dark outline.
void Panel(QPainter& p, const QRectF& box, qreal outline)
{
    Pen(p, kOutline, outline);
    p.setBrush(Qt::white);
    p.drawRect(box);
}

// A filled rectangle without outline.
void Block(QPainter& p, const QRectF& box, const QColor& colour)
{
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRect(box);
}

// A head and shoulders, the suite's sign for a card holder.
void DrawPerson(QPainter& p, const QRectF& box, const QColor& colour)
{
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    const qreal w = box.width();
    const qreal h = box.height();
    p.drawEllipse(QRectF(box.x() + w * 0.32, box.y(), w * 0.36, h * 0.42));
    QPainterPath body;
    body.moveTo(box.x(), box.bottom());
    // With both control points at half height the curve peaks at 0.25 x 1 + 0.75 x 0.5 = 0.625 of
    // the box height, which leaves a gap below the head, ending at 0.42.
    body.cubicTo(box.x(), box.y() + h * 0.5, box.right(), box.y() + h * 0.5, box.right(), box.bottom());
    body.closeSubpath();
    p.drawPath(body);
}

// A red circle crossed by a bar from top left to bottom right.
void DrawProhibition(QPainter& p, const QRectF& box)
{
    const qreal stroke = box.width() / 7;
    Pen(p, kRed, stroke);
    p.setBrush(Qt::NoBrush);
    // The pen straddles its path, so the ring is drawn in by half a stroke to keep the red inside
    // the box.
    const QRectF ring = box.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
    p.drawEllipse(ring);
    // Distance from the ring's side to the point where the 45-degree diagonal meets it. In a box
    // of 44 the stroke is 6.3, the ring 37.7 wide and d about 5.5. Only the width is used, so the
    // box has to be square.
    const qreal d = ring.width() / 2 * (1 - M_SQRT1_2);
    p.drawLine(QPointF(ring.left() + d, ring.top() + d), QPointF(ring.right() - d, ring.bottom() - d));
}

void DrawPrinter(QPainter& p, const QRectF& box)
{
    const qreal w = box.width();
    const qreal h = box.height();
    // Painted from back to front: the body, from 0.3 of the height, hides the lower end of the
    // sheet going in, and the sheet coming out, from 0.62, covers the body.
    Pen(p, kOutline, w / 24);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(box.x() + w * 0.25, box.y(), w * 0.5, h * 0.4)); // paper in
    p.setBrush(QColor(150, 150, 160));
    p.drawRoundedRect(QRectF(box.x(), box.y() + h * 0.3, w, h * 0.45), w * 0.08, w * 0.08);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(box.x() + w * 0.2, box.y() + h * 0.62, w * 0.6, h * 0.38)); // paper out
    Pen(p, kBlue, w / 30);
    for (int i = 1; i <= 2; ++i) {
        // The two lines fall at 0.78 and 0.88 of the height, on the sheet coming out.
        const qreal y = box.y() + h * (0.68 + 0.1 * i);
        p.drawLine(QPointF(box.x() + w * 0.3, y), QPointF(box.x() + w * 0.7, y));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60, 200, 60));
    // Both sides come from the width, so the lamp stays round in a box that is not square.
    p.drawEllipse(QRectF(box.x() + w * 0.8, box.y() + h * 0.38, w * 0.1, w * 0.1));
}

void DrawDoorWithArrow(QPainter& p, const QRectF& box)
{
    const qreal w = box.width();
    const qreal h = box.height();
    Pen(p, kOutline, w / 24);
    p.setBrush(QColor(120, 80, 40));
    p.drawRect(QRectF(box.x() + w * 0.1, box.y(), w * 0.5, h)); // frame
    QPolygonF leaf;
    // Hinged on the frame's left side; the free edge hangs 5 percent below the box. On the button
    // face that is y 30 + 1.4 = 31.4, just above the caption at 32.
    leaf << QPointF(box.x() + w * 0.1, box.y()) << QPointF(box.x() + w * 0.38, box.y() + h * 0.12)
         << QPointF(box.x() + w * 0.38, box.bottom() + h * 0.05) << QPointF(box.x() + w * 0.1, box.bottom());
    p.setBrush(QColor(190, 140, 80));
    p.drawPolygon(leaf); // the door swung open
    Pen(p, kRed, w / 8);
    // The arrow comes last so that it passes in front of the door; its head is two strokes that
    // meet at the tip.
    const qreal y = box.y() + h * 0.5;
    p.drawLine(QPointF(box.x() + w * 0.45, y), QPointF(box.right() - w * 0.05, y));
    p.drawLine(QPointF(box.right() - w * 0.05, y), QPointF(box.right() - w * 0.28, y - h * 0.22));
    p.drawLine(QPointF(box.right() - w * 0.05, y), QPointF(box.right() - w * 0.28, y + h * 0.22));
}

void DrawCaption(QPainter& p, const QRectF& box, const QString& text)
{
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    // The caption box of the buttons is 15 high, which gives 12-pixel characters.
    font.setPixelSize(qRound(box.height() * 0.8));
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(box, Qt::AlignCenter, text);
}

} // namespace

void DrawAppIcon(QPainter& p)
{
    // An identity card: blue band, photo with a person, text lines.
    Pen(p, kOutline, 1.5);
    p.setBrush(QColor(236, 242, 250));
    p.drawRoundedRect(QRectF(2, 8, 44, 32), 4, 4);
    Block(p, QRectF(3, 9, 42, 6), kBlue);
    Block(p, QRectF(30, 18, 12, 16), QColor(200, 220, 240));
    DrawPerson(p, QRectF(31, 20, 10, 14), kBlue);
    Pen(p, QColor(90, 90, 90), 2);
    for (int y = 21; y <= 33; y += 6)
        p.drawLine(QPointF(7, y), QPointF(25, y));
}

void DrawNoEntryMark(QPainter& p)
{
    p.setPen(Qt::NoPen);
    // A veil of white at 160 of 255 pales whatever lies under the mark, so the red stands out and
    // the picture below can still be seen.
    p.setBrush(QColor(255, 255, 255, 160));
    p.drawEllipse(QRectF(2, 2, 44, 44));
    DrawProhibition(p, QRectF(2, 2, 44, 44));
}

void DrawYearNodeIcon(QPainter& p)
{
    // A closed folder: the year holds its months.
    Pen(p, QColor(150, 110, 20), 3);
    p.setBrush(QColor(250, 210, 90));
    QPolygonF folder;
    folder << QPointF(3, 10) << QPointF(18, 10) << QPointF(22, 15) << QPointF(45, 15) << QPointF(45, 40)
           << QPointF(3, 40);
    p.drawPolygon(folder);
}

void DrawMonthNodeIcon(QPainter& p)
{
    // A calendar page with a red top.
    Panel(p, QRectF(6, 6, 36, 36), 3);
    // The sheet's outline is 3 wide and reaches 1.5 inwards, so the band runs from 7.5 to 40.5 and
    // just meets it on both sides.
    Block(p, QRectF(7.5, 7.5, 33, 10), kRed);
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 3; ++col)
            Block(p, QRectF(11 + col * 10, 22 + row * 9, 6, 5), kOutline);
}

void DrawQueryIcon(QPainter& p)
{
    // A list with a magnifying glass.
    Panel(p, QRectF(4, 4, 28, 36), 1.5);
    Pen(p, QColor(120, 120, 120), 2);
    for (int y = 12; y <= 32; y += 6)
        p.drawLine(QPointF(9, y), QPointF(27, y));
    // The handle starts at (34, 34), about 8.5 from the lens centre and so inside its radius of 9;
    // the lens painted afterwards covers that end.
    Pen(p, kOutline, 5);
    p.drawLine(QPointF(34, 34), QPointF(44, 44));
    Pen(p, kBlue, 3.5);
    p.setBrush(QColor(200, 230, 255, 200));
    p.drawEllipse(QPointF(28, 28), 9, 9);
}

void DrawConfigIcon(QPainter& p)
{
    // A gear.
    p.translate(24, 24);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(110, 110, 120));
    // Eight turns of 45 degrees make a full circle, so the axes are back in place for the closing
    // translate to undo the first. The teeth reach from 11 to 21 off the centre, and the disc of
    // radius 15 hides their inner ends.
    for (int i = 0; i < 8; ++i) {
        p.drawRect(QRectF(-4, -21, 8, 10));
        p.rotate(45);
    }
    p.drawEllipse(QPointF(0, 0), 15, 15);
    // The hub is painted light grey, not cut out, so it stays opaque on a transparent icon.
    p.setBrush(QColor(235, 235, 235));
    p.drawEllipse(QPointF(0, 0), 6, 6);
    p.translate(-24, -24);
}

void DrawMinimizeIcon(QPainter& p)
{
    // A window with its title bar and a bar at the bottom it shrinks into.
    Panel(p, QRectF(4, 6, 40, 30), 1.5);
    Block(p, QRectF(5, 7, 39, 6), kBlue);
    Block(p, QRectF(14, 40, 20, 5), kOutline);
    Pen(p, kRed, 4);
    p.drawLine(QPointF(24, 17), QPointF(24, 31));
    p.drawLine(QPointF(17, 25), QPointF(24, 32));
    p.drawLine(QPointF(31, 25), QPointF(24, 32));
}

void DrawPrintIcon(QPainter& p)
{
    DrawPrinter(p, QRectF(3, 5, 42, 38));
}

void DrawExitIcon(QPainter& p)
{
    DrawDoorWithArrow(p, QRectF(4, 4, 40, 40));
}

void DrawBlacklistIcon(QPainter& p)
{
    // A card holder barred by the red sign.
    DrawPerson(p, QRectF(8, 6, 32, 38), QColor(50, 50, 50));
    // Drawn after the person, or the bar would disappear behind the figure.
    DrawProhibition(p, QRectF(2, 2, 44, 44));
}

void DrawExitButtonBitmap(QPainter& p)
{
    // Covers the whole grid, so none of the canvas colour shows around the picture and its
    // caption.
    p.fillRect(QRectF(0, 0, 48, 48), kButtonGrey);
    DrawDoorWithArrow(p, QRectF(8, 2, 32, 28));
    DrawCaption(p, QRectF(0, 32, 48, 15), QStringLiteral("退出"));
}

void DrawPrintButtonBitmap(QPainter& p)
{
    p.fillRect(QRectF(0, 0, 48, 48), kButtonGrey);
    DrawPrinter(p, QRectF(8, 2, 32, 28));
    DrawCaption(p, QRectF(0, 32, 48, 15), QStringLiteral("打印"));
}
