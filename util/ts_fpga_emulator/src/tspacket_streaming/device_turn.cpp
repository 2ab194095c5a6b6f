#include "tspacket_streaming/device_turn.h"

#include <algorithm>

#include "tspacket_streaming/stop_signal.h"

namespace Orv::Utils {

namespace {

// How many turns a caller that finds the turn free may take ahead of the
// longest waiter before that one has woken and taken its own.
constexpr uint32_t MaxPasses = 4;

}  // namespace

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
    if (m_Holder == nullptr && (m_Waiters.empty() || m_Passes < MaxPasses)) {
        // The longest waiter may still be on its way from sleep: the device
        // does not idle for it, up to a bound.
        m_Passes += m_Waiters.empty() ? 0 : 1;
        grant(caller);
        return true;
    }
    Waiter self;
    self.caller = &caller;
    m_Waiters.push_back(&self);
    ++m_WaiterCount;
    self.wakeUp.wait(lock, [&] { return caller.isRequested() || (m_Holder == nullptr && m_Waiters.front() == &self); });
    const bool granted = m_Holder == nullptr && m_Waiters.front() == &self;
    leaveQueue(self);
    if (granted) {
        m_Passes = 0;
        grant(caller);
    }
    return granted;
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
    m_Holder = nullptr;
    wakeLongestWaiter();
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
    const bool wasLongest = m_Waiters.front() == &waiter;
    m_Waiters.erase(std::find(m_Waiters.begin(), m_Waiters.end(), &waiter));
    --m_WaiterCount;
    if (wasLongest && m_Holder == nullptr) {
        wakeLongestWaiter();  // a free turn must not wait for a waiter that left
    }
}

// Called with the mutex held.
void DeviceTurn::wakeLongestWaiter() const
{
    if (!m_Waiters.empty()) {
        m_Waiters.front()->wakeUp.notify_one();
    }
}

}  // namespace Orv::Utils
