/*
 * Ties a TSI index to a PID index and packs the PID index and an enable flag into one word. The
 * TSI index is not part of that word: deserialize() keeps the one already in the object.
 * Constructors and setters apply the same ranges, 0 to 255 for the TSI index and 1 to 4095 for the
 * PID index, and throw VekDriverError outside them.
 */
#include "orv/userspace_drivers/drivers/vek/ts/tsimapentry.h"

#include <cstddef>

#include "orv/drivers/driver_errors.h"
#include "orv/userspace_drivers/drivers_misc/bitfield.h"

namespace Orv::Drivers::Vek {

namespace {

using Orv::Drivers::Misc::BitField;

constexpr std::size_t WordCount = 1;
constexpr BitField PidIdx{0, 12};
constexpr BitField Enabled{12, 1};
constexpr uint32_t MaxTsiIdx = 255;

// PID index 0 names no entry of the PID tables.
constexpr bool isValidPidIdx(uint32_t pidIdx)
{
    return pidIdx != 0 && pidIdx <= PidIdx.maxValue();
}

}  // namespace

TsiMapEntry::TsiMapEntry()
    : SerilizeableEntry(WordCount)
{
    clear();
}

TsiMapEntry::TsiMapEntry(uint32_t tsiIdx)
    : TsiMapEntry(tsiIdx, PidIdx.maxValue())
{
    // The constructor called above enables the entry, so the flag is taken back afterwards. Its
    // placeholder PID index 4095 passes the check, which leaves the TSI index as the one argument
    // that can be refused.
    m_Enabled = false;
}

TsiMapEntry::TsiMapEntry(uint32_t tsiIdx, uint32_t pidIdx)
    : SerilizeableEntry(WordCount)
    , m_TSIidx(tsiIdx)
    , m_PIDidx(pidIdx)
    , m_Enabled(true)
{
    if (tsiIdx > MaxTsiIdx) {
        throw VekDriverError(refusedValueText("Cannot create TsiMapEntry - invalid TSIidx (", tsiIdx), __FILE__,
                             __LINE__);
    }
    if (!isValidPidIdx(pidIdx)) {
        throw VekDriverError(refusedValueText("Cannot create TsiMapEntry - invalid PIDidx (", pidIdx), __FILE__,
                             __LINE__);
    }
}

void TsiMapEntry::serialize()
{
    // PID index 5, enabled, gives 0x1005.
    m_SerializedData[0] = PidIdx.place(m_PIDidx) | Enabled.place(m_Enabled);
}

bool TsiMapEntry::deserialize()
{
    const uint32_t word = m_SerializedData[0];
    // Taken as it comes, including the 0 that setPIDidx() refuses.
    m_PIDidx = PidIdx.extract(word);
    m_Enabled = Enabled.isSet(word);
    return true;
}

void TsiMapEntry::clear()
{
    // Both indices are values the setters accept, so the enable flag is what sets a cleared entry
    // apart from one in use.
    m_TSIidx = MaxTsiIdx;
    m_PIDidx = PidIdx.maxValue();
    m_Enabled = false;
    m_Modified = true;
}

void TsiMapEntry::setTSIidx(uint32_t tsiIdx)
{
    if (tsiIdx > MaxTsiIdx) {
        throw VekDriverError(refusedValueText("Cannot set TSIidx - invalid TSIidx given (", tsiIdx), __FILE__,
                             __LINE__);
    }
    m_TSIidx = tsiIdx;
    m_Modified = true;
}

void TsiMapEntry::setPIDidx(uint32_t pidIdx)
{
    if (!isValidPidIdx(pidIdx)) {
        throw VekDriverError(refusedValueText("Cannot set PIDidx - invalid PIDidx given (", pidIdx), __FILE__,
                             __LINE__);
    }
    m_PIDidx = pidIdx;
    m_Modified = true;
}

void TsiMapEntry::setEnabled(bool enabled)
{
    m_Enabled = enabled;
    m_Modified = true;
}

uint32_t TsiMapEntry::getTSIidx() const
{
    return m_TSIidx;
}

uint32_t TsiMapEntry::getPIDidx() const
{
    return m_PIDidx;
}

bool TsiMapEntry::isEnabled() const
{
    return m_Enabled;
}

bool TsiMapEntry::operator==(const TsiMapEntry& other) const
{
    // Two entries with identical words still differ when their TSI indices do.
    return m_TSIidx == other.m_TSIidx && m_PIDidx == other.m_PIDidx && m_Enabled == other.m_Enabled;
}

}  // namespace Orv::Drivers::Vek
