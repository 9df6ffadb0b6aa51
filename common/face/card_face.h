// The card facsimile that the reader station and the card detail window paint: headlines,
// bevelled outline, blue labels, black values, photo, blacklist mark and (station only)
// the status line, all placed by ComputeCardFaceLayout for the client size.
#pragma once

#include "common/face/card_face_layout.h"
#include "common/record/identity_record.h"

#include <QImage>
#include <QRect>

class QPainter;

enum class CardFaceVariant { Station, Detail };

// The Detail window's photo: empty until the first paint that can load record.photoPath,
// then the photo scaled to the photo box. The window owns it; DrawCardFace only fills it.
using CardPhotoCache = QImage;

struct CardFaceAreas {
    QRect statusArea; // repainted when only the status text changes
    QRect cardArea;   // repainted after a card is found or read
    QRect headlineArea; // the two headline rows, which change with the card's kind
};

// Paints the face into client (origin at 0, 0). background: drawn unscaled at (0, 0), or
// null. photo: Station - the photo to stretch into the box, or null/empty; Detail - the
// window's cache, filled here on first use. status: GBK text, Station only (may be null).
// statusCover: a control of the window lying over the status line (the station's toolbar),
// or empty; the status text ends left of it, on as many lines as it needs.
// The painter's font, pen and clipping are as before when it returns.
CardFaceAreas DrawCardFace(QPainter& painter, const QRect& client, const IdentityRecord& record,
                           const QImage* background, QImage* photo, bool blacklisted,
                           const char* status, CardFaceVariant variant, const QRect& statusCover = {});
