// Drawings of the icons and bitmaps, each on a 48 x 48 design grid that the caller scales.
#pragma once

class QPainter;

void DrawAppIcon(QPainter& p);
void DrawNoEntryMark(QPainter& p);
void DrawYearNodeIcon(QPainter& p);
void DrawMonthNodeIcon(QPainter& p);
void DrawQueryIcon(QPainter& p);
void DrawConfigIcon(QPainter& p);
void DrawMinimizeIcon(QPainter& p);
void DrawPrintIcon(QPainter& p);
void DrawExitIcon(QPainter& p);
void DrawBlacklistIcon(QPainter& p);

// The detail window's button faces: a picture over a two-character caption, on grey.
void DrawExitButtonBitmap(QPainter& p);
void DrawPrintButtonBitmap(QPainter& p);
