// One tick of the main window's one-second timer over the display state: the automatic
// minimise after ReservedTime idle seconds and the timed clear of the card on display.
#pragma once

#include "display_state.h"

// More ticks than this since the last successful read clear the card.
constexpr int kClearAfterTicks = 20;

struct IdleTickResult {
    bool minimise = false; // the window is to minimise now
    bool cleared = false;  // the record was cleared: drop the photo and repaint
};

// Counts the tick under the display lock. reservedTime > 0 counts m_nHideTicks up to it
// (then minimise and start again); clear == 1 counts m_nClearTicks and clears a shown
// card once the count passes 20. The status line is left as it is.
IdleTickResult OnIdleTick(DisplayState& display, int reservedTime, int clear);
