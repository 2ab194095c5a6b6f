#include "tspacket_streaming/device_turn.h"

#include <algorithm>

#include "tspacket_streaming/stop_signal.h"

namespace Orv::Utils {

DeviceTurn::DeviceTurn(uint32_t runLength)
    : m_RunLength(runLength)
{
}

bool DeviceTurn::take(const StopSignal& caller)
{
    if (m_Holder == &caller) {
        return true;  // only the holder itself hands its turn on
    }
    std::unique_lock<std::mutex> lock(m_Mutex);
    if (m_Holder == nullptr) {
        grant(caller);  // a free turn has no waiters: release() hands it to the first
        return true;
    }
    Waiter self;
    self.caller = &caller;
    m_Waiters.push_back(&self);
    ++m_WaiterCount;
    self.wakeUp.wait(lock, [&] { return self.granted || caller.isRequested(); });
    if (!self.granted) {
        leaveQueue(self);
    }
    return self.granted;
}

void DeviceTurn::recordWritten(const StopSignal& holder)
{
    if (++m_Run >= m_RunLength && m_WaiterCount != 0) {
        release(holder);
    }
}

void DeviceTurn::release(const StopSignal& caller) noexcept
{
    if (m_Holder != &caller) {
        return;
    }
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (m_Waiters.empty()) {
        m_Holder = nullptr;
        return;
    }
    Waiter& next = *m_Waiters.front();
    m_Waiters.pop_front();
    --m_WaiterCount;
    grant(*next.caller);
    next.granted = true;
    // Under the mutex: once it sees granted, the waiter may return and take
    // its condition variable with it.
    next.wakeUp.notify_one();
}

void DeviceTurn::interrupt() noexcept
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    for (Waiter* waiter : m_Waiters) {
        if (waiter->caller->isRequested()) {
            waiter->wakeUp.notify_one();
        }
    }
}

void DeviceTurn::grant(const StopSignal& caller)
{
    m_Holder = &caller;
    m_Run = 0;
}

void DeviceTurn::leaveQueue(const Waiter& waiter)
{
    m_Waiters.erase(std::find(m_Waiters.begin(), m_Waiters.end(), &waiter));
    --m_WaiterCount;
}

}  // namespace Orv::Utils
