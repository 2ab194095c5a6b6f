#pragma once

#include <cstdint>
#include <string>

#include "fpga_monitoring/fpga_mon_event.h"

namespace Orv::Utils {

// What the added and the removed input event share: the input's URI text as
// the IP table monitor composes it, and its TSIIDX. Type fixes the event code.
template <FPGAMonEventType Type> class FPGAMonInputTsEvent : public FPGAMonEvent {
public:
    FPGAMonInputTsEvent(const std::string& uri, uint32_t tsiidx)
        : FPGAMonEvent(Type)
        , m_URI(uri)
        , m_TSIIDX(tsiidx)
    {
    }

    std::string getURI() const { return m_URI; }
    uint32_t getTSIIDX() const { return m_TSIIDX; }

private:
    std::string m_URI;
    uint32_t m_TSIIDX;
};

}  // namespace Orv::Utils
