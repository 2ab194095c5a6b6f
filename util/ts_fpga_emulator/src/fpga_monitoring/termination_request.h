#pragma once

namespace Orv::Utils {

// The process-wide "SIGINT or SIGTERM has arrived" flag. The application's
// signal handling sets it before it takes g_appMutex, so that work running
// under that mutex (the first table snapshots during set-up) can see the
// request and give up an endless retry. Set once, never cleared.
//
// Both functions are lock-free and async-signal-safe, and may be called from
// any thread.
void requestTermination() noexcept;
bool isTerminationRequested() noexcept;

}  // namespace Orv::Utils
