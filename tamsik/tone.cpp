// Sine tone generation.
#include "tamsik/tone.h"

#include <cmath>
#include <numbers>

std::vector<int16_t> MakeToneSamples(int frequencyHz, int durationMs, int sampleRate, int16_t amplitude)
{
    // The division drops a partial sample: 50 ms at 11025 Hz give 551, not 551.25.
    const long count = static_cast<long>(sampleRate) * durationMs / 1000;
    // A zero or negative duration gives no samples.
    std::vector<int16_t> samples(count > 0 ? static_cast<size_t>(count) : 0);
    // The phase advance per sample, in radians.
    const double step = 2.0 * std::numbers::pi * frequencyHz / sampleRate;
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(std::lround(amplitude * std::sin(step * static_cast<double>(i))));
    return samples;
}
