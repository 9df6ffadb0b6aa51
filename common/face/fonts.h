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
