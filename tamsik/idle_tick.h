// One tick of the main window's one-second timer over the display state: the automatic
// minimise after ReservedTime idle seconds and the timed clear of the card on display.
#pragma once

#include "tamsik/display_state.h"

// More ticks than this since the last successful read clear the card.
constexpr int kClearAfterTicks = 20;

struct IdleTickResult {
    bool minimise = false; // the window is to minimise now
    bool cleared = false;  // the record was cleared: drop the photo and repaint
};

// What is open over the window at a tick.
struct IdleHold {
    bool inUse = false;       // a menu or dialog of the window: the idle time starts again
    bool warningOpen = false; // the listed holder's warning: the card stays shown, nothing minimises
};

// Counts the tick under the display lock. reservedTime > 0 counts m_nHideTicks up to it
// (then minimise and start again); clear == 1 counts m_nClearTicks and clears a shown
// card once the count passes 20. The status line is left as it is. While the warning is
// open neither count moves, so the card the operator is warned about stays on screen.
IdleTickResult OnIdleTick(DisplayState& display, int reservedTime, int clear, IdleHold hold = {});
