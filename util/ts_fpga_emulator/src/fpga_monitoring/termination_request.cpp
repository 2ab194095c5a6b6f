/*
 * Keeps one atomic flag for the whole process, set by one function and read by the other.
 */
#include "fpga_monitoring/termination_request.h"

#include <atomic>

namespace Orv::Utils {

namespace {

// Constant-initialized, so no later static initialization can reset a request.
std::atomic<bool> g_terminationRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the flag must be usable from a signal handler");

}  // namespace

void requestTermination() noexcept
{
    g_terminationRequested.store(true);
}

bool isTerminationRequested() noexcept
{
    return g_terminationRequested.load();
}

}  // namespace Orv::Utils
