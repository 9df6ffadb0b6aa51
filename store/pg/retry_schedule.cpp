// The retry delays.
#include "store/pg/retry_schedule.h"

#include <algorithm>

int RetryDelayMs(int failures, StoreProblem problem, double jitter)
{
    // A server away, restarting or that ended the connection is soon back; a refusal
    // waits for a person.
    const bool transient = problem == StoreProblem::Unreachable || problem == StoreProblem::Terminated ||
                           problem == StoreProblem::Restarting;
    const int cap = transient ? kRetryUnreachableMaxMs : kRetryRefusedMaxMs;
    long long delay = kRetryFirstMs;
    for (int n = 1; n < failures && delay < cap; ++n)
        delay *= 2;
    delay = std::min<long long>(delay, cap);
    // Within a fifth either side.
    return static_cast<int>(delay * (0.8 + 0.4 * std::clamp(jitter, 0.0, 1.0)));
}
