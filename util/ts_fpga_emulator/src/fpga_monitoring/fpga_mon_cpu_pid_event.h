#pragma once

#include <cstdint>

#include "fpga_monitoring/fpga_mon_event.h"

namespace Orv::Utils {

// What the added and the removed CPU-route event share: the input's TSIIDX and
// the routed PID. Type fixes the event code.
template <FPGAMonEventType Type> class FPGAMonCpuPidEvent : public FPGAMonEvent {
public:
    FPGAMonCpuPidEvent(uint32_t tsiidx, uint32_t pid)
        : FPGAMonEvent(Type)
        , m_TSIIDX(tsiidx)
        , m_PID(pid)
    {
    }

    uint32_t getTSIIDX() const { return m_TSIIDX; }
    uint32_t getPID() const { return m_PID; }

private:
    uint32_t m_TSIIDX;
    uint32_t m_PID;
};

}  // namespace Orv::Utils
