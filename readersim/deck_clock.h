// Where a cycling deck stands at a given time: each card lies on the reader for the
// cycle time, then the reader stays empty as long, then the next card in name order;
// after the last card the deck starts again.
#pragma once

#include <cstdint>

struct DeckPosition {
    int card = -1;      // index into the deck, -1 while the reader is empty
    int64_t layOn = -1; // how many times a card was laid on before this one, from the start
};

DeckPosition DeckPositionAt(int64_t elapsedMs, int cycleSeconds, int deckSize);
