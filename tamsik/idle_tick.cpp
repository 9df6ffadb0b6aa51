// The timer tick's counting and clearing, under the display lock.
#include "tamsik/idle_tick.h"

#include <mutex>

// Advances two idle counters under one lock and returns what the window has to do, so the caller
// acts after the lock is released.
IdleTickResult OnIdleTick(DisplayState& display, int reservedTime, int clear, IdleHold hold)
{
    IdleTickResult result;
    std::lock_guard guard(display.m_lock);
    if (reservedTime > 0 && (hold.inUse || hold.warningOpen)) {
        display.m_nHideTicks = 0;
    } else if (reservedTime > 0 && ++display.m_nHideTicks >= reservedTime) {
        result.minimise = true;
        display.m_nHideTicks = 0;
    }
    if (hold.warningOpen)
        return result;
    // With clear at 1 the count rises even when no card is shown; counted from 0, the 21st tick is
    // the first to clear.
    if (clear == 1 && ++display.m_nClearTicks > kClearAfterTicks && display.m_record.name[0] != '\0') {
        display.m_record = IdentityRecord{};
        result.cleared = true;
    }
    return result;
}
