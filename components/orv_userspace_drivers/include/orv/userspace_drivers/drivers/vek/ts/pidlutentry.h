#pragma once

#include <cstdint>
#include <tuple>

#include "orv/userspace_drivers/drivers_misc/derived_order.h"
#include "orv/userspace_drivers/drivers_misc/serentry.h"

namespace Orv::Drivers::Vek {

// One entry of the PID lookup table: where the packets of one PID of one input
// go. Two words: word 0 PID in bits 12..0, TSIIDX in 20..13; word 1 PIDIDX in
// bits 11..0, OUT_ROUTE bit 12, CPU_ROUTE bit 13, FILTIDX in 31..24. In use
// when CPU_ROUTE or OUT_ROUTE is set.
//
// Order (TSIIDX, then PID) looks at fewer fields than equality (all six).
// Values loaded from a table are taken as they come: a PIDIDX of 0 read from
// the table stays, although setPidIdx refuses it.
//
// Throws Orv::Drivers::Vek::VekDriverError for a value out of range; a refused
// setter changes nothing, a refused constructor constructs nothing.
class PidLutEntry : public Orv::Drivers::Misc::SerilizeableEntry<unsigned int>,
                    public Orv::Drivers::Misc::DerivedOrder<PidLutEntry> {
public:
    // Cleared: TSIIDX 255, PID 8191, PIDIDX 4095, FILTIDX 255, no route.
    PidLutEntry();
    // FILTIDX 255.
    PidLutEntry(uint32_t tsiIdx, uint32_t pid, uint32_t pidIdx, bool outRoute, bool cpuRoute);
    PidLutEntry(uint32_t tsiIdx, uint32_t pid, uint32_t pidIdx, uint32_t filtTabIdx, bool outRoute, bool cpuRoute);

    void serialize() override;
    bool deserialize() override;
    void clear() override;

    void setTsiIdx(uint32_t tsiIdx);       // 0 to 255
    void setPid(uint32_t pid);             // 0 to 8191
    void setPidIdx(uint32_t pidIdx);       // 1 to 4095
    void setFiltTabIdx(uint32_t filtIdx);  // 0 to 255
    void setCpuRoute(bool cpuRoute);
    void setOutRoute(bool outRoute);

    uint32_t getTsiIdx() const;
    uint32_t getPid() const;
    uint32_t getPidIdx() const;
    uint32_t getFiltTabIdx() const;
    bool getCpuRoute() const;
    bool getOutRoute() const;

    // The fields that equality compares (all six), ordered: a field that takes
    // part in equality is added here and nowhere else.
    using EqualityKey = std::tuple<uint32_t, uint32_t, uint32_t, uint32_t, bool, bool>;
    EqualityKey equalityKey() const;

    bool operator<(const PidLutEntry& other) const;
    bool operator==(const PidLutEntry& other) const;

private:
    uint32_t m_TsiIdx = 0;
    uint32_t m_Pid = 0;
    uint32_t m_PidIdx = 0;
    uint32_t m_FiltTabIdx = 0;
    bool m_CpuRoute = false;
    bool m_OutRoute = false;
};

}  // namespace Orv::Drivers::Vek
