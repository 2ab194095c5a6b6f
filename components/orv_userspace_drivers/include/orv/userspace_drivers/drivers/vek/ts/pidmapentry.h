#pragma once

#include <cstdint>

#include "orv/userspace_drivers/drivers_misc/serentry.h"

namespace Orv::Drivers::Vek {

// One entry of the O-PID MAP (router device; entry 0 is reserved): for the PID
// index of the entry's position (PIDIDX 1 to 4095), the output transport
// stream (TSOIDX), the output PID it is remapped to when REMAP is set (OPID),
// the PID index of a next entry of the same table (NEXTPIDIDX, 0 for none) and
// whether the entry is in use. Two words: word 0 TSOIDX in bits 7..0, OPID in
// 20..8, REMAP in bit 21, ENABLED in bit 22; word 1 NEXTPIDIDX in bits 11..0.
// The position is never part of the words; loading them sets it to 4095.
//
// No setter makes the two PID indexes equal, each refusing the value the other
// holds; only loaded words can, and nothing is raised then.
//
// Throws Orv::Drivers::Vek::VekDriverError for a value out of range; a refused
// setter changes nothing, a refused constructor constructs nothing.
class PidMapEntry : public Orv::Drivers::Misc::SerilizeableEntry<unsigned int> {
public:
    // Cleared: PIDIDX 4095, NEXTPIDIDX 0, TSOIDX 255, OPID 8191, neither
    // remapped nor enabled.
    PidMapEntry();
    // As cleared but for the PID index.
    explicit PidMapEntry(uint32_t pidIdx);
    // Enabled, not remapped, OPID 0.
    PidMapEntry(uint32_t pidIdx, uint32_t tsoIdx);
    // Enabled and remapped to remapPid. The arguments are checked in order.
    PidMapEntry(uint32_t pidIdx, uint32_t tsoIdx, uint32_t remapPid);

    void serialize() override;
    bool deserialize() override;
    void clear() override;

    // No setter but setRemapPID changes a flag.
    void setPIDidx(uint32_t pidIdx);
    void setNextPIDidx(uint32_t nextPidIdx);
    void setTSOidx(uint32_t tsoIdx);
    // Also sets REMAP.
    void setRemapPID(uint32_t remapPid);
    void setRemap(bool remap);
    void setEnabled(bool enabled);

    uint32_t getPIDidx() const;
    uint32_t getNextPIDidx() const;
    uint32_t getTSOidx() const;
    uint32_t getRemapPID() const;
    bool isRemap() const;
    bool isEnabled() const;

    bool operator==(const PidMapEntry& other) const;

private:
    PidMapEntry(uint32_t pidIdx, uint32_t tsoIdx, uint32_t remapPid, bool remap, bool enabled);

    uint32_t m_PIDidx = 0;
    uint32_t m_NextPIDidx = 0;
    uint32_t m_TSOidx = 0;
    bool m_Remap = false;
    uint32_t m_RemapPID = 0;
    bool m_Enabled = false;
};

}  // namespace Orv::Drivers::Vek
