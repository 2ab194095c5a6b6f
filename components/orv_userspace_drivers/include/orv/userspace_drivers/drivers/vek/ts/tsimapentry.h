#pragma once

#include <cstdint>

#include "orv/userspace_drivers/drivers_misc/serentry.h"

namespace Orv::Drivers::Vek {

// One entry of the TSI MAP (router device): the PID index (PIDIDX 1 to 4095)
// that an input transport stream (TSIIDX 0 to 255, the entry's position) maps
// to, and whether the entry is in use. One word: PIDIDX in bits 11..0, ENABLED
// in bit 12. The position is never part of the word, and loading a word leaves
// it as it was.
//
// Throws Orv::Drivers::Vek::VekDriverError for a TSIIDX above 255 or a PIDIDX
// of 0 or above 4095; a refused setter changes nothing, a refused constructor
// constructs nothing.
class TsiMapEntry : public Orv::Drivers::Misc::SerilizeableEntry<unsigned int> {
public:
    // Cleared: TSIIDX 255, PIDIDX 4095, not enabled.
    TsiMapEntry();
    // PIDIDX 4095, not enabled.
    explicit TsiMapEntry(uint32_t tsiIdx);
    // Enabled; the TSIIDX is checked before the PIDIDX.
    TsiMapEntry(uint32_t tsiIdx, uint32_t pidIdx);

    void serialize() override;
    bool deserialize() override;
    void clear() override;

    // Neither index setter changes ENABLED.
    void setTSIidx(uint32_t tsiIdx);
    void setPIDidx(uint32_t pidIdx);
    void setEnabled(bool enabled);

    uint32_t getTSIidx() const;
    uint32_t getPIDidx() const;
    bool isEnabled() const;

    bool operator==(const TsiMapEntry& other) const;

private:
    uint32_t m_TSIidx = 0;
    uint32_t m_PIDidx = 0;
    bool m_Enabled = false;
};

}  // namespace Orv::Drivers::Vek
