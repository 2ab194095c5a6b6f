#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>

namespace Orv::Utils {

class StopSignal;

// Which stream thread may write the device now. One holds the turn and
// writes a run of its records; the others wait in the order they came, each
// asleep until the turn is free and it is the longest waiter, or its own
// stop is requested. A holder keeps the turn from one record to the next for
// as long as it does not wait for anything but the device, so that a run of
// records costs one hand-over rather than one per record; once others wait,
// a turn ends after runLength records. A freed turn is not kept for the
// longest waiter while that one is woken: a wake-up takes longer than a run
// of records, so a caller that comes meanwhile takes it, a few times at most
// before the longest waiter has had its own turn, so that no waiter waits
// much longer than the runs of those before it. Callers are told apart by
// their stop signals.
class DeviceTurn {
public:
    explicit DeviceTurn(uint32_t runLength);
    DeviceTurn(const DeviceTurn&) = delete;
    DeviceTurn& operator=(const DeviceTurn&) = delete;

    // True once the caller holds the turn, at once if it already does; false
    // when its stop is requested first. A free turn is taken whatever the stop.
    bool take(const StopSignal& caller);
    // Counts a record of the holder's run; the last one of a run hands the
    // turn on when others wait.
    void recordWritten(const StopSignal& holder);
    // Frees the turn and wakes the longest waiter; nothing when caller does not hold it.
    void release(const StopSignal& caller) noexcept;
    // Wakes the waiters whose stop has been requested.
    void interrupt() noexcept;

private:
    struct Waiter {
        const StopSignal* caller = nullptr;
        std::condition_variable wakeUp;
    };

    void grant(const StopSignal& caller);
    void leaveQueue(const Waiter& waiter);
    void wakeLongestWaiter() const;

    const uint32_t m_RunLength;
    std::mutex m_Mutex;             // guards m_Waiters and the changes of m_Holder
    std::deque<Waiter*> m_Waiters;  // oldest first
    std::atomic<const StopSignal*> m_Holder{nullptr};
    std::atomic<size_t> m_WaiterCount{0};  // m_Waiters.size(), for the holder to look at without the mutex
    uint32_t m_Run = 0;                    // records of the current turn; the holder's
    uint32_t m_Passes = 0;                 // turns taken ahead of the longest waiter; guarded by m_Mutex
};

}  // namespace Orv::Utils
