// The suite's fonts: the Windows face names the windows ask for, mapped onto the Noto CJK
// faces of this platform, and fonts made from a Win32-style character-cell height.
#pragma once

#include <QFont>
#include <QString>

// Maps "宋体" to "Noto Serif CJK SC" and "黑体" to "Noto Sans CJK SC". Every program calls
// it once at start, after the application object exists and before any window is built.
void InstallFontSubstitutions();

// A font of the face with the given character-cell height in pixels (a positive CreateFont
// height). The Song face's cell equals its em square, so the cell height is the pixel size.
QFont CellHeightFont(const QString& face, int cellHeight, QFont::Weight weight);

// The font's em in pixels: its pixel size, or the size a point-sized font comes to on the
// screen. In the Song face the em is the character cell.
int EmPixels(const QFont& font);

// The face for Latin characters (digits, letters, blank) beside the substitutes: in it they
// are exactly half an em wide, as in the Song and Hei faces the layouts were made for,
// while Noto Serif and Sans CJK give them proportional widths (a digit 0.59 em, "X" 0.73).
QFont HalfWidthLatinFont(const QFont& font);

// Characters the Song face draws half an em wide: those GBK keeps in one byte.
bool IsHalfWidthChar(QChar c);
