// The retry delays.
#include "retry_schedule.h"

#include <algorithm>

int RetryDelayMs(int failures, StoreProblem problem, double jitter)
{
    const int cap = problem == StoreProblem::Unreachable ? kRetryUnreachableMaxMs : kRetryRefusedMaxMs;
    long long delay = kRetryFirstMs;
    // Stopping at the cap keeps a long run of failures from overflowing delay.
    for (int n = 1; n < failures && delay < cap; ++n)
        delay *= 2;
    // A fourth unreachable failure doubles to 8000, is cut to 5000, and jitter spreads it over
    // 4000 to 6000.
    delay = std::min<long long>(delay, cap);
    // Within a fifth either side.
    return static_cast<int>(delay * (0.8 + 0.4 * std::clamp(jitter, 0.0, 1.0)));
}
