// Making a new hit heard and seen beyond the console's window: a tone on the sound device
// and, on a desktop with a notification service, a notice that stays until dismissed.
// Both are left out silently where there is no sound device or no such service.
#pragma once

#include "store/query/store_alerts.h"

#include <QString>

// The notice's title and text (UTF-8): the kind of hit and the desk, no name or number,
// since a desktop may keep its notices in a history of its own.
QString AlertNoticeTitle(const AlertRow& row);
QString AlertNoticeBody(const AlertRow& row);

// Sounds the tone (without waiting for it) and sends the notice.
void AnnounceAlert(const AlertRow& row);
