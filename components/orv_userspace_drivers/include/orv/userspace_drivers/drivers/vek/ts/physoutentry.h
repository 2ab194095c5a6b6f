#pragma once

#include <cstdint>

#include "orv/userspace_drivers/drivers_misc/serentry.h"

namespace Orv::Drivers::Vek {

// One entry of the PHYS OUT MAP (TS input/output device): the physical output
// (PHYOIDX 0 to 23) that an output transport stream (TSOIDX 0 to 255, the
// entry's position) leaves on, and whether the entry is in use. One word:
// PHYOIDX in bits 4..0, ENABLED in bit 8. The position is never part of the
// word, and loading a word leaves it as it was; a loaded PHYOIDX may be 24 to
// 31, which no setter accepts.
//
// Throws Orv::Drivers::Vek::VekDriverError for a TSOIDX above 255 or a PHYOIDX
// above 23; a refused setter changes nothing, a refused constructor constructs
// nothing.
class PhysOutEntry : public Orv::Drivers::Misc::SerilizeableEntry<unsigned int> {
public:
    // Cleared: TSOIDX 255, PHYOIDX 31, not enabled.
    PhysOutEntry();
    // PHYOIDX 31, not enabled.
    explicit PhysOutEntry(uint32_t tsoIdx);
    // Enabled; the TSOIDX is checked before the PHYOIDX.
    PhysOutEntry(uint32_t tsoIdx, uint32_t phyOidx);

    void serialize() override;
    bool deserialize() override;
    void clear() override;

    // Neither index setter changes ENABLED.
    void setTSOidx(uint32_t tsoIdx);
    void setPHYOidx(uint32_t phyOidx);
    void setEnabled(bool enabled);

    uint32_t getTSOidx() const;
    uint32_t getPHYOidx() const;
    bool isEnabled() const;

    bool operator==(const PhysOutEntry& other) const;

private:
    uint32_t m_TSOidx = 0;
    uint32_t m_PHYOidx = 0;
    bool m_Enabled = false;
};

}  // namespace Orv::Drivers::Vek
