#pragma once

#include <chrono>
#include <string_view>

namespace Orv::Log {

// Hands text whole to write(2) on fd: a short write is continued, EINTR
// retried. With a negative wait it waits for room as long as it takes.
// Otherwise it waits for room in poll() for at most wait in all and writes
// no more than a pipe takes atomically at once, so that a standard stream
// that nobody reads gives up the caller instead of holding it in write().
// Uses only async-signal-safe calls. False when not all of text was written.
bool writeWhole(int fd, std::string_view text, std::chrono::milliseconds wait);

// The wait of writeWhole that has no limit.
inline constexpr std::chrono::milliseconds WaitForRoomAsLongAsItTakes{-1};

}  // namespace Orv::Log
