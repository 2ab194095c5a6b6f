#pragma once

#include <atomic>
#include <chrono>

namespace Orv::Utils {

// The stop of one stream as its waits see it: a flag to look at between
// steps, and a descriptor that turns readable when the stop is requested, so
// that a wait in poll() beside the descriptor it waits for ends at once.
// Requested once, from any thread, and never withdrawn.
class StopSignal {
public:
    // Throws Orv::CppUtil::IOError when no eventfd can be had.
    StopSignal();
    ~StopSignal();
    StopSignal(const StopSignal&) = delete;
    StopSignal& operator=(const StopSignal&) = delete;

    void request() noexcept;
    bool isRequested() const noexcept;
    // Readable from the request on, for the poll() set of a wait.
    int fd() const noexcept;
    // Sleeps until the request or for at most timeout; true when requested.
    bool isRequestedWithin(std::chrono::milliseconds timeout) const;

private:
    std::atomic<bool> m_Requested{false};
    int m_Fd;
};

}  // namespace Orv::Utils
