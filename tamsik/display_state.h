// What the station window shows of the current read: the card, the status line, the
// blacklist flag, the idle counters of its timer and the two areas of its last paint.
// The window holds one as a member; the read worker writes it from its own thread.
#pragma once

#include "common/record/identity_record.h"

#include <QRect>
#include <mutex>

constexpr int kStatusSize = 128; // status line, up to 127 bytes of GBK text

struct DisplayState {
    // Guards every member below. Never held across a reader call, a wait or a call into
    // the window, so neither thread can block the other for longer than a copy.
    std::mutex m_lock;

    IdentityRecord m_record{};     // card on display; all zero when nothing is shown
    char m_szStatus[kStatusSize]{}; // status line text (GBK)
    int m_bBlacklisted = 0;         // the holder of the last successful read is listed
    int m_nHideTicks = 0;           // timer ticks since the last successful read
    int m_nClearTicks = 0;
    QRect m_rcStatus;               // status area of the last paint
    QRect m_rcCard;                 // card area of the last paint
};
