#include "orv/userspace_drivers/drivers/vek/ts/pidmapentry.h"

#include <cstddef>

#include "orv/drivers/driver_errors.h"
#include "orv/userspace_drivers/drivers_misc/bitfield.h"

namespace Orv::Drivers::Vek {

namespace {

using Orv::Drivers::Misc::BitField;

constexpr std::size_t kWordCount = 2;
constexpr std::size_t kRouteWord = 0;
constexpr std::size_t kChainWord = 1;
constexpr BitField kTsoIdx{0, 8};
constexpr BitField kRemapPid{8, 13};
constexpr BitField kRemap{21, 1};
constexpr BitField kEnabled{22, 1};
constexpr BitField kNextPidIdx{0, 12};
// The entry's own position is as wide as the index of the next entry.
constexpr uint32_t kMaxPidIdx = kNextPidIdx.maxValue();

// PID index 0 is the reserved entry of the table, never one that is set.
constexpr bool isValidPidIdx(uint32_t pidIdx)
{
    return pidIdx != 0 && pidIdx <= kMaxPidIdx;
}

}  // namespace

PidMapEntry::PidMapEntry()
    : SerilizeableEntry(kWordCount)
{
    clear();
}

PidMapEntry::PidMapEntry(uint32_t pidIdx)
    : PidMapEntry(pidIdx, kTsoIdx.maxValue(), kRemapPid.maxValue(), false, false)
{
}

PidMapEntry::PidMapEntry(uint32_t pidIdx, uint32_t tsoIdx)
    : PidMapEntry(pidIdx, tsoIdx, 0, false, true)
{
}

PidMapEntry::PidMapEntry(uint32_t pidIdx, uint32_t tsoIdx, uint32_t remapPid)
    : PidMapEntry(pidIdx, tsoIdx, remapPid, true, true)
{
}

PidMapEntry::PidMapEntry(uint32_t pidIdx, uint32_t tsoIdx, uint32_t remapPid, bool remap, bool enabled)
    : SerilizeableEntry(kWordCount),
      m_PIDidx(pidIdx),
      m_NextPIDidx(0),
      m_TSOidx(tsoIdx),
      m_Remap(remap),
      m_RemapPID(remapPid),
      m_Enabled(enabled)
{
    if (!isValidPidIdx(pidIdx)) {
        throw VekDriverError(refusedValueText("Cannot create PidMapEntry - invalid PIDidx (", pidIdx), __FILE__,
                             __LINE__);
    }
    if (tsoIdx > kTsoIdx.maxValue()) {
        throw VekDriverError(refusedValueText("Cannot create PidMapEntry - invalid TSOidx (", tsoIdx), __FILE__,
                             __LINE__);
    }
    if (remapPid > kRemapPid.maxValue()) {
        throw VekDriverError(refusedValueText("Cannot create PidMapEntry - invalid PID value (", remapPid), __FILE__,
                             __LINE__);
    }
}

void PidMapEntry::serialize()
{
    m_SerializedData[kRouteWord] =
        kTsoIdx.place(m_TSOidx) | kRemapPid.place(m_RemapPID) | kRemap.place(m_Remap) | kEnabled.place(m_Enabled);
    m_SerializedData[kChainWord] = kNextPidIdx.place(m_NextPIDidx);
}

bool PidMapEntry::deserialize()
{
    const uint32_t route = m_SerializedData[kRouteWord];
    m_TSOidx = kTsoIdx.extract(route);
    m_RemapPID = kRemapPid.extract(route);
    m_Remap = kRemap.isSet(route);
    m_Enabled = kEnabled.isSet(route);
    m_NextPIDidx = kNextPidIdx.extract(m_SerializedData[kChainWord]);
    // The words do not say where the entry lies; whoever loaded them knows.
    m_PIDidx = kMaxPidIdx;
    return true;
}

void PidMapEntry::clear()
{
    m_PIDidx = kMaxPidIdx;
    m_NextPIDidx = 0;
    m_TSOidx = kTsoIdx.maxValue();
    m_Remap = false;
    m_RemapPID = kRemapPid.maxValue();
    m_Enabled = false;
    m_Modified = true;
}

// An entry that named itself as its next entry would chain back onto itself.
void PidMapEntry::setPIDidx(uint32_t pidIdx)
{
    if (!isValidPidIdx(pidIdx) || pidIdx == m_NextPIDidx) {
        throw VekDriverError(refusedValueText("Cannot set PIDix - invalid PIDidx (", pidIdx), __FILE__, __LINE__);
    }
    m_PIDidx = pidIdx;
    m_Modified = true;
}

void PidMapEntry::setNextPIDidx(uint32_t nextPidIdx)
{
    if (nextPidIdx > kNextPidIdx.maxValue() || nextPidIdx == m_PIDidx) {
        throw VekDriverError(refusedValueText("Cannot set NEXT PIDIX - invalid NEXT_PIDidx value (", nextPidIdx),
                             __FILE__, __LINE__);
    }
    m_NextPIDidx = nextPidIdx;
    m_Modified = true;
}

void PidMapEntry::setTSOidx(uint32_t tsoIdx)
{
    if (tsoIdx > kTsoIdx.maxValue()) {
        throw VekDriverError(refusedValueText("Cannot set TSOidx - invalid TSOidx (", tsoIdx), __FILE__, __LINE__);
    }
    m_TSOidx = tsoIdx;
    m_Modified = true;
}

void PidMapEntry::setRemapPID(uint32_t remapPid)
{
    if (remapPid > kRemapPid.maxValue()) {
        throw VekDriverError(refusedValueText("Cannot set remap PID value - invalid PID value (", remapPid), __FILE__,
                             __LINE__);
    }
    m_RemapPID = remapPid;
    m_Remap = true;
    m_Modified = true;
}

void PidMapEntry::setRemap(bool remap)
{
    m_Remap = remap;
    m_Modified = true;
}

void PidMapEntry::setEnabled(bool enabled)
{
    m_Enabled = enabled;
    m_Modified = true;
}

uint32_t PidMapEntry::getPIDidx() const
{
    return m_PIDidx;
}

uint32_t PidMapEntry::getNextPIDidx() const
{
    return m_NextPIDidx;
}

uint32_t PidMapEntry::getTSOidx() const
{
    return m_TSOidx;
}

uint32_t PidMapEntry::getRemapPID() const
{
    return m_RemapPID;
}

bool PidMapEntry::isRemap() const
{
    return m_Remap;
}

bool PidMapEntry::isEnabled() const
{
    return m_Enabled;
}

bool PidMapEntry::operator==(const PidMapEntry& other) const
{
    return m_PIDidx == other.m_PIDidx && m_NextPIDidx == other.m_NextPIDidx && m_TSOidx == other.m_TSOidx &&
           m_Remap == other.m_Remap && m_RemapPID == other.m_RemapPID && m_Enabled == other.m_Enabled;
}

}  // namespace Orv::Drivers::Vek
