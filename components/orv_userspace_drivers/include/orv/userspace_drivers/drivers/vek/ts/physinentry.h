#pragma once

#include <cstdint>

#include "orv/userspace_drivers/drivers_misc/serentry.h"

namespace Orv::Drivers::Vek {

// One entry of the PHYS IN MAP: which input transport stream (TSIIDX) a
// physical input (PHYIIDX 0 to 63, the entry's position) feeds, 255 for none.
// One word: TSIIDX in bits 7..0. The position is never part of the word, and
// loading a word leaves it as it was.
//
// Throws Orv::Drivers::Vek::VekDriverError for a PHYIIDX above 63 or a TSIIDX
// above 255; a refused setter changes nothing, a refused constructor
// constructs nothing.
class PhysInEntry : public Orv::Drivers::Misc::SerilizeableEntry<unsigned int> {
public:
    // Cleared: PHYIIDX 31, TSIIDX 255.
    PhysInEntry();
    // Feeds no input stream (TSIIDX 255).
    explicit PhysInEntry(uint32_t phyIidx);
    // The TSIIDX is checked before the PHYIIDX.
    PhysInEntry(uint32_t phyIidx, uint32_t tsiIdx);

    void serialize() override;
    bool deserialize() override;
    void clear() override;

    void setTSIidx(uint32_t tsiIdx);
    void setPHYIidx(uint32_t phyIidx);

    uint32_t getPHYIidx() const;
    uint32_t getTSIidx() const;

    bool operator==(const PhysInEntry& other) const;

private:
    uint32_t m_PHYIidx = 0;
    uint32_t m_TSIidx = 0;
};

}  // namespace Orv::Drivers::Vek
