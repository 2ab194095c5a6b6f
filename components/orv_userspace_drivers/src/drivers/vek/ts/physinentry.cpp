/*
 * Converts the assignment of one physical input to a stream index between its fields and a single
 * device word. The word carries the stream index in its low eight bits; the input number lives in
 * the object alone and corresponds to the entry's position in the table. Both numbers are checked
 * before they are accepted, and setters and clear() raise the modified flag.
 */
#include "orv/userspace_drivers/drivers/vek/ts/physinentry.h"

#include <cstddef>

#include "orv/drivers/driver_errors.h"
#include "orv/userspace_drivers/drivers_misc/bitfield.h"

namespace Orv::Drivers::Vek {

namespace {

using Orv::Drivers::Misc::BitField;

constexpr std::size_t WordCount = 1;
constexpr BitField TsiIdx{0, 8};
constexpr uint32_t MaxPhyIidx = 63;
// The cleared position lies among the inputs 24 to 31 that the board leaves
// unnamed, so a cleared entry stands for no tuner or cam.
constexpr uint32_t ClearedPhyIidx = 31;

}  // namespace

PhysInEntry::PhysInEntry()
    : SerilizeableEntry(WordCount)
{
    clear();
}

// Without a stream index the input gets 255, the value that clear() also uses and that the table
// dump treats as unassigned.
PhysInEntry::PhysInEntry(uint32_t phyIidx)
    : PhysInEntry(phyIidx, TsiIdx.maxValue())
{
}

PhysInEntry::PhysInEntry(uint32_t phyIidx, uint32_t tsiIdx)
    : SerilizeableEntry(WordCount)
    , m_PHYIidx(phyIidx)
    , m_TSIidx(tsiIdx)
{
    // The stream index is tested first, so when both numbers are out of range the error names that
    // one.
    if (tsiIdx > TsiIdx.maxValue()) {
        throw VekDriverError(refusedValueText("Cannot create PhysInEntry - invalid TSIidx (", tsiIdx), __FILE__,
                             __LINE__);
    }
    if (phyIidx > MaxPhyIidx) {
        throw VekDriverError(refusedValueText("Cannot create PhysInEntry - invalid PHYIidx (", phyIidx), __FILE__,
                             __LINE__);
    }
}

void PhysInEntry::serialize()
{
    m_SerializedData[0] = TsiIdx.place(m_TSIidx);
}

// The input number is left unchanged, so an object reused for several words must not be asked
// which input it stands for.
bool PhysInEntry::deserialize()
{
    m_TSIidx = TsiIdx.extract(m_SerializedData[0]);
    return true;
}

void PhysInEntry::clear()
{
    m_PHYIidx = ClearedPhyIidx;
    m_TSIidx = TsiIdx.maxValue();
    m_Modified = true;
}

void PhysInEntry::setTSIidx(uint32_t tsiIdx)
{
    // 255 passes this test, so an input can be detached by setting it.
    if (tsiIdx > TsiIdx.maxValue()) {
        throw VekDriverError(refusedValueText("Cannot set TSIidx - invalid TSIidx (", tsiIdx), __FILE__, __LINE__);
    }
    m_TSIidx = tsiIdx;
    m_Modified = true;
}

void PhysInEntry::setPHYIidx(uint32_t phyIidx)
{
    if (phyIidx > MaxPhyIidx) {
        throw VekDriverError(refusedValueText("Cannot set PHYIidx invalid PHYIidx (", phyIidx), __FILE__, __LINE__);
    }
    m_PHYIidx = phyIidx;
    m_Modified = true;
}

uint32_t PhysInEntry::getPHYIidx() const
{
    return m_PHYIidx;
}

uint32_t PhysInEntry::getTSIidx() const
{
    return m_TSIidx;
}

// Two inputs that feed the same stream are unequal, because the input number is compared as well.
bool PhysInEntry::operator==(const PhysInEntry& other) const
{
    return m_PHYIidx == other.m_PHYIidx && m_TSIidx == other.m_TSIidx;
}

}  // namespace Orv::Drivers::Vek
