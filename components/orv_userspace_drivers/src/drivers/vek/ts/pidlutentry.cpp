/*
 * Ties a TSI index and a PID to a PID index, a filter table index and two route flags, and packs
 * them into two words. The lookup key fills the first word and what belongs to it the second.
 * Values given to a constructor pass through the setters, which throw VekDriverError before a
 * field changes. Ordering looks at the key alone, while equality compares all six fields.
 */
#include "orv/userspace_drivers/drivers/vek/ts/pidlutentry.h"

#include <tuple>

#include "orv/drivers/driver_errors.h"
#include "orv/userspace_drivers/drivers_misc/bitfield.h"

namespace Orv::Drivers::Vek {

namespace {

using Orv::Drivers::Misc::BitField;

constexpr std::size_t WordCount = 2;
constexpr std::size_t SourceWord = 0;
constexpr std::size_t RouteWord = 1;
// Bits 21 to 31 of the first word and 14 to 23 of the second belong to no field and are written as
// zero.
constexpr BitField Pid{0, 13};
constexpr BitField TsiIdx{13, 8};
constexpr BitField PidIdx{0, 12};
constexpr BitField OutRoute{12, 1};
constexpr BitField CpuRoute{13, 1};
constexpr BitField FiltTabIdx{24, 8};

}  // namespace

PidLutEntry::PidLutEntry()
    : SerilizeableEntry(WordCount)
{
    clear();
}

// An entry made without a filter table index gets 255, the same value that clear() stores.
PidLutEntry::PidLutEntry(uint32_t tsiIdx, uint32_t pid, uint32_t pidIdx, bool outRoute, bool cpuRoute)
    : PidLutEntry(tsiIdx, pid, pidIdx, FiltTabIdx.maxValue(), outRoute, cpuRoute)
{
}

PidLutEntry::PidLutEntry(uint32_t tsiIdx, uint32_t pid, uint32_t pidIdx, uint32_t filtTabIdx, bool outRoute,
                         bool cpuRoute)
    : SerilizeableEntry(WordCount)
{
    // clear() is not called on this path: the six setters assign all six fields between them, so a
    // field added later needs its own line here.
    setTsiIdx(tsiIdx);
    setPid(pid);
    setPidIdx(pidIdx);
    setOutRoute(outRoute);
    setCpuRoute(cpuRoute);
    setFiltTabIdx(filtTabIdx);
}

void PidLutEntry::serialize()
{
    // TSI index 3 with PID 0x100 gives 0x6000 | 0x100 = 0x6100.
    m_SerializedData[SourceWord] = Pid.place(m_Pid) | TsiIdx.place(m_TsiIdx);
    // PID index 5, filter index 255 and only the output route set give 0xFF001005.
    m_SerializedData[RouteWord] = PidIdx.place(m_PidIdx) | FiltTabIdx.place(m_FiltTabIdx) | CpuRoute.place(m_CpuRoute) |
                                  OutRoute.place(m_OutRoute);
}

bool PidLutEntry::deserialize()
{
    const uint32_t source = m_SerializedData[SourceWord];
    const uint32_t route = m_SerializedData[RouteWord];
    // The fields are stored without the checks of the setters, so an all-zero pair of words loads
    // with PID index 0, which setPidIdx() would refuse.
    m_Pid = Pid.extract(source);
    m_TsiIdx = TsiIdx.extract(source);
    m_PidIdx = PidIdx.extract(route);
    m_FiltTabIdx = FiltTabIdx.extract(route);
    m_CpuRoute = CpuRoute.isSet(route);
    m_OutRoute = OutRoute.isSet(route);
    return true;
}

void PidLutEntry::clear()
{
    // All ones in each index: TSI 255, PID 8191, PID index 4095, filter 255. The setters accept
    // these values too, so range alone does not reveal a cleared entry.
    m_TsiIdx = TsiIdx.maxValue();
    m_Pid = Pid.maxValue();
    m_PidIdx = PidIdx.maxValue();
    m_FiltTabIdx = FiltTabIdx.maxValue();
    m_CpuRoute = false;
    m_OutRoute = false;
    m_Modified = true;
}

void PidLutEntry::setTsiIdx(uint32_t tsiIdx)
{
    if (tsiIdx > TsiIdx.maxValue()) {
        throw VekDriverError(refusedValueText("PidLutEntry created/modified with invalid TSIIDX (", tsiIdx), __FILE__,
                             __LINE__);
    }
    m_TsiIdx = tsiIdx;
    m_Modified = true;
}

void PidLutEntry::setPid(uint32_t pid)
{
    if (pid > Pid.maxValue()) {
        throw VekDriverError(refusedValueText("PidLutEntry created/modified with invalid PID (", pid), __FILE__,
                             __LINE__);
    }
    m_Pid = pid;
    m_Modified = true;
}

void PidLutEntry::setPidIdx(uint32_t pidIdx)
{
    // PIDIDX 0 is reserved: it names no entry of the PID map.
    if (pidIdx == 0 || pidIdx > PidIdx.maxValue()) {
        throw VekDriverError(refusedValueText("PidLutEntry created/modified with invalid PIDIDX (", pidIdx), __FILE__,
                             __LINE__);
    }
    m_PidIdx = pidIdx;
    m_Modified = true;
}

void PidLutEntry::setFiltTabIdx(uint32_t filtIdx)
{
    if (filtIdx > FiltTabIdx.maxValue()) {
        throw VekDriverError(refusedValueText("PidLutEntry created/modified with invalid FiltTabIDX (", filtIdx),
                             __FILE__, __LINE__);
    }
    m_FiltTabIdx = filtIdx;
    m_Modified = true;
}

void PidLutEntry::setCpuRoute(bool cpuRoute)
{
    m_CpuRoute = cpuRoute;
    m_Modified = true;
}

void PidLutEntry::setOutRoute(bool outRoute)
{
    m_OutRoute = outRoute;
    m_Modified = true;
}

uint32_t PidLutEntry::getTsiIdx() const
{
    return m_TsiIdx;
}

uint32_t PidLutEntry::getPid() const
{
    return m_Pid;
}

uint32_t PidLutEntry::getPidIdx() const
{
    return m_PidIdx;
}

uint32_t PidLutEntry::getFiltTabIdx() const
{
    return m_FiltTabIdx;
}

bool PidLutEntry::getCpuRoute() const
{
    return m_CpuRoute;
}

bool PidLutEntry::getOutRoute() const
{
    return m_OutRoute;
}

bool PidLutEntry::operator<(const PidLutEntry& other) const
{
    // TSI index first, then PID: (1, 500) comes before (2, 10). Two entries with the same pair are
    // equivalent here whatever their routes, so an ordered set using this operator keeps just one
    // of them.
    return std::tie(m_TsiIdx, m_Pid) < std::tie(other.m_TsiIdx, other.m_Pid);
}

PidLutEntry::EqualityKey PidLutEntry::equalityKey() const
{
    // Both sides of operator== are built here, so a new field counts in comparisons only once it
    // is added to this key.
    return EqualityKey(m_TsiIdx, m_Pid, m_PidIdx, m_FiltTabIdx, m_CpuRoute, m_OutRoute);
}

bool PidLutEntry::operator==(const PidLutEntry& other) const
{
    return equalityKey() == other.equalityKey();
}

}  // namespace Orv::Drivers::Vek
