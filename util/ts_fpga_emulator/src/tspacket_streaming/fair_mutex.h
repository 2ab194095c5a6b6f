#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace Orv::Utils {

// A mutex that a thread taking it again and again cannot keep from a waiter
// for long. A stream thread takes its stream's mutex and the dispatcher's for
// every packet; with a plain mutex the thread that has just let go usually
// takes it again before a woken waiter runs, and the waiter (the monitor
// thread changing a route, another stream) can be held off for as long as the
// taker keeps going. Here a free mutex goes to whoever comes first, as long as
// no waiter has waited for the starvation limit; from then on it is handed to
// the longest waiter directly, so no wait lasts much longer than that. A
// hand-over waits for a sleeping thread to wake, so under heavy contention a
// short limit costs throughput; each owner sets its own.
//
// lock(cancel) gives up when cancel is set; it looks at the flag at least every
// 10 ms while it waits. Usable with std::lock_guard for the plain lock().
class FairMutex {
public:
    explicit FairMutex(std::chrono::milliseconds starvationLimit);
    FairMutex(const FairMutex&) = delete;
    FairMutex& operator=(const FairMutex&) = delete;

    void lock();
    // True once the mutex is held; false when cancel was set first.
    bool lock(const std::atomic<bool>& cancel);
    void unlock();

private:
    struct Waiter {
        std::chrono::steady_clock::time_point since;
        std::condition_variable wakeUp;
        bool handedOver = false;
    };

    bool isStarving(const Waiter& waiter) const;
    void leaveQueue(const Waiter& waiter);

    const std::chrono::milliseconds m_StarvationLimit;
    std::mutex m_State;  // guards the members below
    bool m_Held = false;
    std::deque<Waiter*> m_Waiters;  // oldest first
};

}  // namespace Orv::Utils
