// Dialog units to pixels, and control ids on widgets.
#include "common/gate/dialog_units.h"

#include "common/face/fonts.h"

#include <QFont>
#include <QVariant>
#include <QWidget>
#include <cstdint>

namespace {
// Converts template places with the font's base units, a quarter of x across and an eighth of y
// down, and stores each control's id as a dynamic property, through which FindControl later finds
// it.
const char kControlIdProperty[] = "controlId";
}

int MulDivRound(int a, int b, int c)
{
    // The product is 64-bit so that it cannot overflow before the division. Half of c is added
    // away from zero because division truncates: 5 * 3 / 2 gives 16 / 2 = 8, and -5 gives -8.
    const int64_t product = int64_t(a) * b;
    const int64_t half = c / 2;
    return int((product >= 0 ? product + half : product - half) / c);
}

DialogBaseUnits DialogBaseUnitsOf(const QFont& font)
{
    const int em = EmPixels(font);
    // A dialog manager averages the 52 letters: (52 w / 26 + 1) / 2, which is w itself.
    return {(em + 1) / 2, em};
}

QRect DialogRectToPixels(int x, int y, int cx, int cy, DialogBaseUnits units)
{
    return QRect(QPoint(MulDivRound(x, units.x, 4), MulDivRound(y, units.y, 8)),
                 DialogSizeToPixels(cx, cy, units));
}

QSize DialogSizeToPixels(int cx, int cy, DialogBaseUnits units)
{
    return QSize(MulDivRound(cx, units.x, 4), MulDivRound(cy, units.y, 8));
}

void PlaceControl(QWidget* control, int id, int x, int y, int cx, int cy, DialogBaseUnits units)
{
    control->setGeometry(DialogRectToPixels(x, y, cx, cy, units));
    control->setProperty(kControlIdProperty, id);
}

QWidget* FindControl(const QWidget* dialog, int id)
{
    // The search descends into nested widgets too.
    for (QWidget* child : dialog->findChildren<QWidget*>()) {
        if (child->property(kControlIdProperty) == QVariant(id))
            return child;
    }
    return nullptr;
}
