#pragma once

#include <time.h>

#include <cstdint>

namespace Bench {

// Nanoseconds of the monotonic clock: the one time base of every figure, the
// records' arrivals and the harness's own steps alike.
inline uint64_t monotonicNs()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000000 + static_cast<uint64_t>(now.tv_nsec);
}

}  // namespace Bench
