// When the station tries the server again after a failure. A refusal (wrong password,
// certificate, schema, rights) costs the server a login each time, so those back off to a
// minute; a server that does not answer costs it nothing, so those are tried every few
// seconds and a server coming back is seen within seconds. Each delay gets a jitter, so
// desks that failed together do not all come back in the same second.
#pragma once

#include "store/pg/store_failure.h"

// The delay before the next try after the given number of failures in a row (1 for the
// first), for a jitter between 0 and 1.
int RetryDelayMs(int failures, StoreProblem problem, double jitter);

constexpr int kRetryFirstMs = 1000;
constexpr int kRetryUnreachableMaxMs = 5000;
constexpr int kRetryRefusedMaxMs = 60000;
