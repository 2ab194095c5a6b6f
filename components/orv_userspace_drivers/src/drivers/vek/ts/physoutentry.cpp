/*
 * Keeps one physical output entry and converts it to and from a single word that holds the output
 * index and an enable bit. The TSO index lives only in the object, so deserialize() leaves it as
 * it was. The index setters check the range before they store, so a refused value throws
 * VekDriverError and changes nothing.
 */
#include "orv/userspace_drivers/drivers/vek/ts/physoutentry.h"

#include <cstddef>

#include "orv/drivers/driver_errors.h"
#include "orv/userspace_drivers/drivers_misc/bitfield.h"

namespace Orv::Drivers::Vek {

namespace {

using Orv::Drivers::Misc::BitField;

constexpr std::size_t WordCount = 1;
constexpr BitField PhyOidx{0, 5};
constexpr BitField Enabled{8, 1};
constexpr uint32_t MaxTsoIdx = 255;
// The board has 24 physical outputs; the field is wider than that.
constexpr uint32_t MaxPhyOidx = 23;

}  // namespace

PhysOutEntry::PhysOutEntry()
    : SerilizeableEntry(WordCount)
{
    clear();
}

PhysOutEntry::PhysOutEntry(uint32_t tsoIdx)
    : PhysOutEntry()
{
    setTSOidx(tsoIdx);
}

PhysOutEntry::PhysOutEntry(uint32_t tsoIdx, uint32_t phyOidx)
    : PhysOutEntry(tsoIdx)
{
    setPHYOidx(phyOidx);
    // Reached only after both indices passed their checks; the shorter constructors leave the
    // entry disabled.
    m_Enabled = true;
}

void PhysOutEntry::serialize()
{
    // Output 5, enabled, gives 0x105: 5 in bits 0 to 4 and the flag in bit 8.
    m_SerializedData[0] = PhyOidx.place(m_PHYOidx) | Enabled.place(m_Enabled);
}

bool PhysOutEntry::deserialize()
{
    const uint32_t word = m_SerializedData[0];
    // Not limited to 23 here, so the 31 of a cleared entry survives a round trip.
    m_PHYOidx = PhyOidx.extract(word);
    m_Enabled = Enabled.isSet(word);
    return true;
}

void PhysOutEntry::clear()
{
    m_TSOidx = MaxTsoIdx;
    // All ones in five bits is 31, which setPHYOidx() would refuse, so it cannot be confused with
    // a chosen output.
    m_PHYOidx = PhyOidx.maxValue();
    m_Enabled = false;
    m_Modified = true;
}

// The constructors report through the setters, so both share one text.
void PhysOutEntry::setTSOidx(uint32_t tsoIdx)
{
    if (tsoIdx > MaxTsoIdx) {
        throw VekDriverError(refusedValueText("Cannot create PhysOutEntry - invalid TSOidx (", tsoIdx), __FILE__,
                             __LINE__);
    }
    m_TSOidx = tsoIdx;
    m_Modified = true;
}

void PhysOutEntry::setPHYOidx(uint32_t phyOidx)
{
    if (phyOidx > MaxPhyOidx) {
        throw VekDriverError(refusedValueText("Cannot create PhysOutEntry - invalid PHYOidx (", phyOidx), __FILE__,
                             __LINE__);
    }
    m_PHYOidx = phyOidx;
    m_Modified = true;
}

void PhysOutEntry::setEnabled(bool enabled)
{
    m_Enabled = enabled;
    m_Modified = true;
}

uint32_t PhysOutEntry::getTSOidx() const
{
    return m_TSOidx;
}

uint32_t PhysOutEntry::getPHYOidx() const
{
    return m_PHYOidx;
}

bool PhysOutEntry::isEnabled() const
{
    return m_Enabled;
}

bool PhysOutEntry::operator==(const PhysOutEntry& other) const
{
    return m_TSOidx == other.m_TSOidx && m_PHYOidx == other.m_PHYOidx && m_Enabled == other.m_Enabled;
}

}  // namespace Orv::Drivers::Vek
