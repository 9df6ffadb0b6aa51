// The samples of a plain sine tone, for the read beep.
#pragma once

#include <cstdint>
#include <vector>

// durationMs of a sine wave of frequencyHz, as signed 16-bit mono samples at sampleRate,
// peaking at amplitude.
std::vector<int16_t> MakeToneSamples(int frequencyHz, int durationMs, int sampleRate, int16_t amplitude);
