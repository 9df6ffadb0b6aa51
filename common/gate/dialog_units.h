// Dialog templates give control places in dialog units: a quarter of the dialog font's
// average character width across, an eighth of its height down. These helpers turn
// them into pixels for the font a dialog actually uses, and tag controls with their ids.
#pragma once

#include <QRect>
#include <QSize>

class QFont;
class QWidget;

struct DialogBaseUnits {
    int x; // average character width of the dialog font, in pixels
    int y; // character height of the dialog font, in pixels
    bool operator==(const DialogBaseUnits&) const = default;
};

// a * b / c rounded to the nearest integer, halves away from zero (c > 0).
int MulDivRound(int a, int b, int c);

// The base units of a dialog font as the Song face gives them, whatever face draws it here:
// its character cell is the em, and every Latin letter is half an em wide (rounded to whole
// pixels, as the glyphs' advances are). The substitute faces would give a taller line and
// proportional letters, and every template would come out too large.
DialogBaseUnits DialogBaseUnitsOf(const QFont& font);

// A template rectangle (position and size in dialog units) in pixels; position and size
// are converted each on their own, as a dialog manager creates its controls.
QRect DialogRectToPixels(int x, int y, int cx, int cy, DialogBaseUnits units);
QSize DialogSizeToPixels(int cx, int cy, DialogBaseUnits units);

// Places a control of a dialog at its template rectangle and tags it with its id.
void PlaceControl(QWidget* control, int id, int x, int y, int cx, int cy, DialogBaseUnits units);

// The control of a dialog tagged with the id, or null.
QWidget* FindControl(const QWidget* dialog, int id);
