// A plain sine tone on the sound device: the read beep, and the console's alert sound.
#pragma once

#include <cstdint>
#include <vector>

// durationMs of a sine wave of frequencyHz, as signed 16-bit mono samples at sampleRate,
// peaking at amplitude.
std::vector<int16_t> MakeToneSamples(int frequencyHz, int durationMs, int sampleRate, int16_t amplitude);

// Plays a tone on the "default" sound device, blocking until it has sounded; returns
// false (silently) when the device cannot be opened or written.
bool PlayTone(int frequencyHz, int durationMs);
