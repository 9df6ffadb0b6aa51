// Deck position as a pure function of the time since the deck started.
#include "readersim/deck_clock.h"

DeckPosition DeckPositionAt(int64_t elapsedMs, int cycleSeconds, int deckSize)
{
    if (cycleSeconds <= 0 || deckSize <= 0 || elapsedMs < 0)
        return {};
    const int64_t slot = elapsedMs / (int64_t{cycleSeconds} * 1000);
    if (slot % 2 == 1)
        return {};
    const int64_t layOn = slot / 2;
    return {static_cast<int>(layOn % deckSize), layOn};
}
