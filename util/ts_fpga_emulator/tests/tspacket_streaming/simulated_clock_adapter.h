#pragma once

#include <cstdint>
#include <ctime>
#include <deque>
#include <vector>

#include "tspacket_streaming/pcr_rate_adapter.h"

namespace Orv::Testing {

// The PCR adapter on a simulated clock: time moves only when the test moves
// it or when the adapter sleeps, and a sleep may be made to overshoot.
class SimulatedClockAdapter : public Orv::Utils::PCRRateAdapter {
public:
    static constexpr uint64_t Start = 1000000000;

    uint64_t m_Now = Start;
    std::vector<timespec> m_Sleeps;
    std::deque<uint64_t> m_Overshoots;  // added to the clock after successive sleeps

    std::vector<uint64_t> sleptNanoseconds() const
    {
        std::vector<uint64_t> slept;
        for (const timespec& request : m_Sleeps) {
            slept.push_back(static_cast<uint64_t>(request.tv_sec) * 1000000000 +
                            static_cast<uint64_t>(request.tv_nsec));
        }
        return slept;
    }

protected:
    uint64_t now() override { return m_Now; }

    void sleep(const timespec& request) override
    {
        m_Sleeps.push_back(request);
        m_Now += static_cast<uint64_t>(request.tv_sec) * 1000000000 + static_cast<uint64_t>(request.tv_nsec);
        if (!m_Overshoots.empty()) {
            m_Now += m_Overshoots.front();
            m_Overshoots.pop_front();
        }
    }
};

}  // namespace Orv::Testing
