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
// asleep until the turn is handed to it or its own stop is requested. A
// holder keeps the turn from one record to the next for as long as it does
// not wait for anything but the device, so that a run of records costs one
// hand-over rather than one per record; once others wait, a turn ends after
// runLength records, so that no waiter waits much longer than the runs of
// those before it. Callers are told apart by their stop signals.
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
    // Hands the turn to the longest waiter; nothing when caller does not hold it.
    void release(const StopSignal& caller) noexcept;
    // Wakes the waiters whose stop has been requested.
    void interrupt() noexcept;

private:
    struct Waiter {
        const StopSignal* caller = nullptr;
        std::condition_variable wakeUp;
        bool granted = false;
    };

    void grant(const StopSignal& caller);
    void leaveQueue(const Waiter& waiter);

    const uint32_t m_RunLength;
    std::mutex m_Mutex;             // guards m_Waiters and the changes of m_Holder
    std::deque<Waiter*> m_Waiters;  // oldest first
    std::atomic<const StopSignal*> m_Holder{nullptr};
    std::atomic<size_t> m_WaiterCount{0};  // m_Waiters.size(), for the holder to look at without the mutex
    uint32_t m_Run = 0;                    // records of the current turn; the holder's
};

}  // namespace Orv::Utils
