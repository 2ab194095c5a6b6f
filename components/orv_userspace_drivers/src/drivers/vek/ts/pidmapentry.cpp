/*
 * Holds one PID map entry: the TSO index, an optional replacement PID, an enable flag and the
 * index of the next entry in a chain. The first word carries everything but the chain link, which
 * has the second word to itself. The entry's own PID index is in neither word, so it has to be set
 * again after deserialize(). The two index setters for position and link check against each other,
 * which makes the order of calls matter when both change.
 */
#include "orv/userspace_drivers/drivers/vek/ts/pidmapentry.h"

#include <cstddef>

#include "orv/drivers/driver_errors.h"
#include "orv/userspace_drivers/drivers_misc/bitfield.h"

namespace Orv::Drivers::Vek {

namespace {

using Orv::Drivers::Misc::BitField;

constexpr std::size_t WordCount = 2;
constexpr std::size_t RouteWord = 0;
constexpr std::size_t ChainWord = 1;
constexpr BitField TsoIdx{0, 8};
constexpr BitField RemapPid{8, 13};
constexpr BitField Remap{21, 1};
constexpr BitField Enabled{22, 1};
constexpr BitField NextPidIdx{0, 12};
// The entry's own position is as wide as the index of the next entry.
constexpr uint32_t MaxPidIdx = NextPidIdx.maxValue();

// PID index 0 is the reserved entry of the table, never one that is set.
constexpr bool isValidPidIdx(uint32_t pidIdx)
{
    return pidIdx != 0 && pidIdx <= MaxPidIdx;
}

}  // namespace

PidMapEntry::PidMapEntry()
    : SerilizeableEntry(WordCount)
{
    clear();
}

// Gives the entry a position and otherwise the values of clear(): TSO index 255, PID 8191, no next
// entry index but 0, both flags off.
PidMapEntry::PidMapEntry(uint32_t pidIdx)
    : PidMapEntry(pidIdx, TsoIdx.maxValue(), RemapPid.maxValue(), false, false)
{
}

// Enabled without remapping: the PID value is stored as 0 and the remap flag stays off.
PidMapEntry::PidMapEntry(uint32_t pidIdx, uint32_t tsoIdx)
    : PidMapEntry(pidIdx, tsoIdx, 0, false, true)
{
}

// Passing a PID is what turns remapping on, even when that PID is 0.
PidMapEntry::PidMapEntry(uint32_t pidIdx, uint32_t tsoIdx, uint32_t remapPid)
    : PidMapEntry(pidIdx, tsoIdx, remapPid, true, true)
{
}

// The other constructors that take a position end up here. The fields are filled before the
// checks, but a throw from the body means that no object comes into being. The link needs no test
// against the position, as it starts at 0 and position 0 is refused.
PidMapEntry::PidMapEntry(uint32_t pidIdx, uint32_t tsoIdx, uint32_t remapPid, bool remap, bool enabled)
    : SerilizeableEntry(WordCount)
    , m_PIDidx(pidIdx)
    , m_NextPIDidx(0)
    , m_TSOidx(tsoIdx)
    , m_Remap(remap)
    , m_RemapPID(remapPid)
    , m_Enabled(enabled)
{
    if (!isValidPidIdx(pidIdx)) {
        throw VekDriverError(refusedValueText("Cannot create PidMapEntry - invalid PIDidx (", pidIdx), __FILE__,
                             __LINE__);
    }
    if (tsoIdx > TsoIdx.maxValue()) {
        throw VekDriverError(refusedValueText("Cannot create PidMapEntry - invalid TSOidx (", tsoIdx), __FILE__,
                             __LINE__);
    }
    if (remapPid > RemapPid.maxValue()) {
        throw VekDriverError(refusedValueText("Cannot create PidMapEntry - invalid PID value (", remapPid), __FILE__,
                             __LINE__);
    }
}

void PidMapEntry::serialize()
{
    // TSO index 2, remap PID 0x100 and both flags set give 0x2 | 0x10000 | 0x200000 | 0x400000 =
    // 0x610002.
    m_SerializedData[RouteWord] =
        TsoIdx.place(m_TSOidx) | RemapPid.place(m_RemapPID) | Remap.place(m_Remap) | Enabled.place(m_Enabled);
    m_SerializedData[ChainWord] = NextPidIdx.place(m_NextPIDidx);
}

bool PidMapEntry::deserialize()
{
    const uint32_t route = m_SerializedData[RouteWord];
    m_TSOidx = TsoIdx.extract(route);
    m_RemapPID = RemapPid.extract(route);
    m_Remap = Remap.isSet(route);
    m_Enabled = Enabled.isSet(route);
    // A link loaded here still limits the position set next: after loading link 5, setPIDidx(5)
    // throws.
    m_NextPIDidx = NextPidIdx.extract(m_SerializedData[ChainWord]);
    // The words do not say where the entry lies; whoever loaded them knows.
    m_PIDidx = MaxPidIdx;
    return true;
}

void PidMapEntry::clear()
{
    // While the position is 4095, setNextPIDidx(4095) throws, so set the real position before the
    // link.
    m_PIDidx = MaxPidIdx;
    m_NextPIDidx = 0;
    m_TSOidx = TsoIdx.maxValue();
    m_Remap = false;
    m_RemapPID = RemapPid.maxValue();
    m_Enabled = false;
    m_Modified = true;
}

// An entry that named itself as its next entry would chain back onto itself.
void PidMapEntry::setPIDidx(uint32_t pidIdx)
{
    // Moving entry 5 with next index 6 to position 6 throws unless the next index is changed
    // first, for example to 7.
    if (!isValidPidIdx(pidIdx) || pidIdx == m_NextPIDidx) {
        throw VekDriverError(refusedValueText("Cannot set PIDix - invalid PIDidx (", pidIdx), __FILE__, __LINE__);
    }
    m_PIDidx = pidIdx;
    m_Modified = true;
}

void PidMapEntry::setNextPIDidx(uint32_t nextPidIdx)
{
    // Unlike a position, 0 is accepted here, so a link can be put back to its starting value.
    if (nextPidIdx > NextPidIdx.maxValue() || nextPidIdx == m_PIDidx) {
        throw VekDriverError(refusedValueText("Cannot set NEXT PIDIX - invalid NEXT_PIDidx value (", nextPidIdx),
                             __FILE__, __LINE__);
    }
    m_NextPIDidx = nextPidIdx;
    m_Modified = true;
}

void PidMapEntry::setTSOidx(uint32_t tsoIdx)
{
    if (tsoIdx > TsoIdx.maxValue()) {
        throw VekDriverError(refusedValueText("Cannot set TSOidx - invalid TSOidx (", tsoIdx), __FILE__, __LINE__);
    }
    m_TSOidx = tsoIdx;
    m_Modified = true;
}

void PidMapEntry::setRemapPID(uint32_t remapPid)
{
    if (remapPid > RemapPid.maxValue()) {
        throw VekDriverError(refusedValueText("Cannot set remap PID value - invalid PID value (", remapPid), __FILE__,
                             __LINE__);
    }
    m_RemapPID = remapPid;
    // Choosing a PID switches remapping on as well. To store a PID with the flag off, call
    // setRemap(false) afterwards.
    m_Remap = true;
    m_Modified = true;
}

void PidMapEntry::setRemap(bool remap)
{
    // The stored PID stays, so remapping can be switched off and on again without giving it anew.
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
    // The position counts too, so an entry read back with deserialize() equals its source only
    // once setPIDidx() has restored it, unless the source lies at 4095.
    return m_PIDidx == other.m_PIDidx && m_NextPIDidx == other.m_NextPIDidx && m_TSOidx == other.m_TSOidx &&
           m_Remap == other.m_Remap && m_RemapPID == other.m_RemapPID && m_Enabled == other.m_Enabled;
}

}  // namespace Orv::Drivers::Vek
