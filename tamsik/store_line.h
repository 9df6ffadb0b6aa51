// The station's store line: one short line of the shared store's state (connected,
// offline with reads waiting, the failure) in the band above the first headline, which
// the card face leaves empty in every size mode, so the card is never covered.
#pragma once

#include <QRect>
#include <QSize>
#include <QString>

class QPainter;

// The band in client coordinates: from the top of the client area down to where the first
// headline's cell begins, clear of the rounded corners.
QRect StoreLineRect(const QSize& client);

// The line right-aligned in the band, cut with an ellipsis where it is too long.
void DrawStoreLine(QPainter& painter, const QSize& client, const QString& text);
