#include "orv/logging/write_whole.h"

#include <limits.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace Orv::Log {

namespace {

// clock_gettime, unlike the std::chrono clocks, may be called in a signal handler.
std::int64_t nowMs()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Room for the next write, until the deadline; waiting for good when there is none.
bool awaitRoom(int fd, std::int64_t deadlineMs, bool bounded)
{
    pollfd out{fd, POLLOUT, 0};
    while (true) {
        const int timeout = bounded ? static_cast<int>(std::max<std::int64_t>(deadlineMs - nowMs(), 0)) : -1;
        const int ready = ::poll(&out, 1, timeout);
        if (ready > 0) {
            return true;
        }
        if (ready == 0 || errno != EINTR) {
            return false;
        }
    }
}

}  // namespace

bool writeWhole(int fd, std::string_view text, std::chrono::milliseconds wait)
{
    const bool bounded = wait.count() >= 0;
    const std::int64_t deadlineMs = nowMs() + wait.count();
    while (!text.empty()) {
        if (bounded && !awaitRoom(fd, deadlineMs, true)) {
            return false;
        }
        // A pipe that reports room takes PIPE_BUF bytes without blocking.
        const std::size_t size = bounded ? std::min<std::size_t>(text.size(), PIPE_BUF) : text.size();
        const ssize_t written = ::write(fd, text.data(), size);
        if (written >= 0) {
            text.remove_prefix(static_cast<std::size_t>(written));
        } else if (errno == EAGAIN) {
            // A descriptor that another process made non-blocking is waited for, not given up on.
            if (!bounded && !awaitRoom(fd, 0, false)) {
                return false;
            }
        } else if (errno != EINTR) {
            return false;
        }
    }
    return true;
}

}  // namespace Orv::Log
