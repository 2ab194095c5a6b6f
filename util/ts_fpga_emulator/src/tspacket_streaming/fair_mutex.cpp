/*
 * Waiters live on the stacks of their blocked threads and are queued by pointer, so each must be
 * out of the queue before its lock() returns. A waiter removes itself when it takes a free mutex
 * or gives up; unlock() removes it when handing over. m_State is held for this bookkeeping only,
 * not while a caller owns the mutex.
 */
#include "tspacket_streaming/fair_mutex.h"

#include <algorithm>

namespace Orv::Utils {

namespace {

constexpr std::chrono::milliseconds CancelCheckInterval{10};
const std::atomic<bool> Never{false};

}  // namespace

FairMutex::FairMutex(std::chrono::milliseconds starvationLimit)
    : m_StarvationLimit(starvationLimit)
{
}

void FairMutex::lock()
{
    lock(Never);
}

bool FairMutex::lock(const std::atomic<bool>& cancel)
{
    std::unique_lock<std::mutex> state(m_State);
    if (!m_Held && (m_Waiters.empty() || !isStarving(*m_Waiters.front()))) {
        m_Held = true;
        return true;
    }
    Waiter self;
    self.since = std::chrono::steady_clock::now();
    m_Waiters.push_back(&self);
    while (!self.handedOver) {
        if (!m_Held && m_Waiters.front() == &self) {
            m_Waiters.pop_front();
            m_Held = true;
            return true;
        }
        // Tested after the free case, so the front waiter still takes a free mutex when cancel is
        // already set.
        if (cancel) {
            leaveQueue(self);
            return false;
        }
        self.wakeUp.wait_for(state, CancelCheckInterval);
    }
    return true;  // unlock() has taken it out of the queue
}

void FairMutex::unlock()
{
    std::lock_guard<std::mutex> state(m_State);
    if (m_Waiters.empty()) {
        m_Held = false;
        return;
    }
    Waiter& oldest = *m_Waiters.front();
    if (isStarving(oldest)) {
        m_Waiters.pop_front();
        oldest.handedOver = true;  // m_Held stays set: no one can come between
    } else {
        m_Held = false;
    }
    // Notified with m_State still held: once that is released, the waiter may return after a
    // timeout and destroy wakeUp.
    oldest.wakeUp.notify_one();
}

bool FairMutex::isStarving(const Waiter& waiter) const
{
    return std::chrono::steady_clock::now() - waiter.since >= m_StarvationLimit;
}

// The next waiter may have been woken for a free mutex on this one's behalf.
void FairMutex::leaveQueue(const Waiter& waiter)
{
    m_Waiters.erase(std::find(m_Waiters.begin(), m_Waiters.end(), &waiter));
    if (!m_Held && !m_Waiters.empty()) {
        m_Waiters.front()->wakeUp.notify_one();
    }
}

}  // namespace Orv::Utils
