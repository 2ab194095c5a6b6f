#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "tspacket_streaming/rate_adapter.h"

namespace Orv::Testing {

// What a scripted adapter saw, shared with the test because the stream owns
// and destroys the adapter. One offer can be made to wait at a gate, which
// holds the stream thread between reading a packet and releasing, or one
// delay, which holds it in the middle of a release.
struct AdapterProbe {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<bool> lastFlags;  // one per offer
    uint32_t delays = 0;
    uint32_t gateAt = 0;       // the offer (from 1) that waits; 0: none
    uint32_t delayGateAt = 0;  // the delay (from 1) that waits; 0: none
    bool atGate = false;
    bool gateOpen = false;

    // Called with the mutex held, by the stream thread.
    void holdAtGate(std::unique_lock<std::mutex>& lock)
    {
        atGate = true;
        changed.notify_all();
        changed.wait_for(lock, std::chrono::seconds(10), [this] { return gateOpen; });
    }

    bool waitAtGate()
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [this] { return atGate; });
    }
    void openGate()
    {
        std::lock_guard<std::mutex> lock(mutex);
        gateOpen = true;
        changed.notify_all();
    }
    uint32_t delayCount()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return delays;
    }
    std::vector<bool> offers()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return lastFlags;
    }
};

// Releases each packet at once, or holds every packet until the last offer.
class ScriptedAdapter : public Orv::Utils::IRateAdapter {
public:
    ScriptedAdapter(std::shared_ptr<AdapterProbe> probe, bool holdUntilLast)
        : m_Probe(std::move(probe))
        , m_HoldUntilLast(holdUntilLast)
    {
    }

    int bufferPacket(const Orv::Ts::TSPacket& /*newest*/, bool lastPacket) override
    {
        std::unique_lock<std::mutex> lock(m_Probe->mutex);
        m_Probe->lastFlags.push_back(lastPacket);
        ++m_Held;
        if (m_Probe->lastFlags.size() == m_Probe->gateAt) {
            m_Probe->holdAtGate(lock);
        }
        if (m_HoldUntilLast && !lastPacket) {
            return 0;
        }
        const int release = static_cast<int>(m_Held);
        m_Held = 0;
        return release;
    }

    uint32_t getBufferSize() override { return 0; }

    void delayPacket() override
    {
        std::unique_lock<std::mutex> lock(m_Probe->mutex);
        if (++m_Probe->delays == m_Probe->delayGateAt) {
            m_Probe->holdAtGate(lock);
        }
    }

private:
    std::shared_ptr<AdapterProbe> m_Probe;
    bool m_HoldUntilLast;
    uint32_t m_Held = 0;
};

}  // namespace Orv::Testing
