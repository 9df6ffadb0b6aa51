// The read beep's tone: 100 ms of a 500 Hz wave.
#include "platform/tone.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

TEST(MakeToneSamples, MakesTheRequestedLengthAndFrequency)
{
    for (int rate : {44100, 48000}) {
        SCOPED_TRACE(rate);
        const std::vector<int16_t> samples = MakeToneSamples(500, 100, rate, 12000);
        ASSERT_EQ(samples.size(), static_cast<size_t>(rate / 10));

        int rises = 0; // upward zero crossings: one per period
        for (size_t i = 1; i < samples.size(); ++i)
            if (samples[i - 1] < 0 && samples[i] >= 0)
                ++rises;
        EXPECT_NEAR(rises, 50, 1);

        const auto [low, high] = std::minmax_element(samples.begin(), samples.end());
        EXPECT_NEAR(*high, 12000, 10);
        EXPECT_NEAR(*low, -12000, 10);
    }
}

} // namespace
