/*
 * Reads the IP LUT into a list and prints it and three other device tables as text, one line per
 * entry. A read or dump first checks its range, so a refused one touches neither the device nor
 * the stream. The shared templates then load one entry after another through the memory interface,
 * and the lambdas given here supply what differs between tables: the first word, the test for
 * entries worth showing and the text of the fields. Nothing is kept between calls.
 */
#include "orv/userspace_drivers/drivers/vek/ts/diag/iplut_diag.h"

#include <fmt/format.h>

#include "drivers/vek/ts/diag/entry_visitor.h"
#include "drivers/vek/ts/diag/table_dump.h"
#include "drivers/vek/ts/diag/table_range.h"
#include "orv/cpp_utils/errors.h"
#include "orv/userspace_drivers/drivers/vek/ts/ipoutentry.h"
#include "orv/userspace_drivers/drivers/vek/ts/physinentry.h"
#include "orv/userspace_drivers/drivers/vek/ts/physoutentry.h"
#include "orv/userspace_drivers/drivers/vek/ts/register_map.h"

namespace Orv::Drivers::Vek {

namespace {

// The tables that only the dumps read; the IP LUT's place is the readers'.
constexpr uint32_t PhysInMapFirstWord = 0x80;
constexpr uint32_t PhysOutMapFirstWord = 0x100;
constexpr uint32_t IpOutLutFirstWord = 0x400;
constexpr DumpedTable IpLut{"IP LUT", IpLutEntryCount, 3, false};
// The line index has three digits here although PHYIIDX is printed with two: input 5 gives "005
// (0x00000085): PHYIIDX:05, ...", its word being 0x80 + 5.
constexpr DumpedTable PhysInMap{"PHYS IN MAP", 64, 3, false};
constexpr DumpedTable IpOutLut{"IP OUT LUT", 256, 3, false};
constexpr DumpedTable PhysOutMap{"PHYS OUT MAP", 256, 3, false};
// The TSIIDX of a physical input that feeds no input stream.
constexpr uint32_t NoTsiIdx = 255;

// The dumps' errors are raised here, so that they name this file, as the
// reader's do.
void refuseBadRange(const DumpedTable& table, uint32_t offset, uint32_t count)
{
    const std::string refusal = dumpRefusal(table, offset, count);
    if (!refusal.empty()) {
        throw Orv::CppUtil::InvalidArgumentError(refusal, __FILE__, __LINE__);
    }
}

}  // namespace

// Both parameters are ignored: the table has a single first word, so a dump with otherBank set
// prints the same entries as one without.
uint32_t getIpLutBase(Orv::Drivers::IMemIf& /*mem*/, bool /*otherBank*/)
{
    return IpLutFirstWord;
}

uint32_t getIpLutSize()
{
    return IpLutEntryCount;
}

bool getIpLutBankBit(Orv::Drivers::IMemIf& mem)
{
    return (mem.read32(IpLutFlagWord) & ControlBit) != 0;
}

std::list<IpInEntry> readIpLut(Orv::Drivers::IMemIf& mem, uint32_t offset, uint32_t count, bool all)
{
    // A count of 0 passes as long as offset is not beyond the table's size, and the result is then
    // an empty list.
    if (exceedsTable(offset, count, getIpLutSize())) {
        throw Orv::CppUtil::InvalidArgumentError(tableRangeText(offset, count, getIpLutSize(), "IP LUT"), __FILE__,
                                                 __LINE__);
    }
    // The start is scaled by IpLutWordsPerEntry, while the walk advances by the serialized size of
    // IpInEntry. The two must agree, or an offset above 0 would begin inside another entry.
    return collectEntries<IpInEntry>(mem, getIpLutBase(mem, false) + IpLutWordsPerEntry * offset, count, all,
                                     [](const IpInEntry& entry) { return entry.isEnabled(); });
}

void dumpIpLut(Orv::Drivers::IMemIf& mem, uint32_t offset, uint32_t count, bool otherBank, bool all, std::ostream& out)
{
    refuseBadRange(IpLut, offset, count);
    dumpTable<IpInEntry>(
        mem, IpLut, offset, count, all, out, [&] { return getIpLutBase(mem, otherBank); },
        [](const IpInEntry& entry) { return entry.isEnabled(); },
        [](uint32_t, const IpInEntry& entry) {
            return fmt::format("IP:{}, UDP_PORT:{:05}, TSIIDX:{:03}, ENABLED:{}", entry.getIpAddress().toString(),
                               entry.getUdpPort(), entry.getTsiIdx(), yesNo(entry.isEnabled()));
        });
}

void dumpPhysInMap(Orv::Drivers::IMemIf& mem, uint32_t offset, uint32_t count, bool all, std::ostream& out)
{
    refuseBadRange(PhysInMap, offset, count);
    dumpTable<PhysInEntry>(
        mem, PhysInMap, offset, count, all, out, [] { return PhysInMapFirstWord; },
        [](const PhysInEntry& entry) { return entry.getTSIidx() != NoTsiIdx; },
        [](uint32_t index, const PhysInEntry& entry) {
            // The input number comes from the table index because the device word holds no such
            // field: the entry object reused by the walk keeps its cleared PHYIidx, 31, for every
            // line.
            return fmt::format("PHYIIDX:{:02}, TSIIDX:{:03}", index, entry.getTSIidx());
        });
}

void dumpIpOutLut(Orv::Drivers::IMemIf& mem, uint32_t offset, uint32_t count, bool all, std::ostream& out)
{
    refuseBadRange(IpOutLut, offset, count);
    dumpTable<IpOutEntry>(
        mem, IpOutLut, offset, count, all, out, [] { return IpOutLutFirstWord; },
        [](const IpOutEntry& entry) { return entry.isEnabled(); },
        [](uint32_t index, const IpOutEntry& entry) {
            // As with the physical inputs, the position is the stream index:
            // IpOutEntry::deserialize() leaves the TSOIdx alone, so the getter would return the
            // cleared 255 for every line.
            return fmt::format("TSOIDX:{:03}, MAC:{}, IP:{}, PORT:{:02}, RTP:{}, ENABLED:{}", index,
                               entry.getMacAddress().toString(), entry.getIpAddress().toString(), entry.getUdpPort(),
                               yesNo(entry.isRtp()), yesNo(entry.isEnabled()));
        });
}

void dumpPhysOutMap(Orv::Drivers::IMemIf& mem, uint32_t offset, uint32_t count, bool all, std::ostream& out)
{
    refuseBadRange(PhysOutMap, offset, count);
    dumpTable<PhysOutEntry>(
        mem, PhysOutMap, offset, count, all, out, [] { return PhysOutMapFirstWord; },
        [](const PhysOutEntry& entry) { return entry.isEnabled(); },
        [](uint32_t index, const PhysOutEntry& entry) {
            return fmt::format("TSOIDX:{:03}, PHYOIDX:{:02}, ENABLED:{}", index, entry.getPHYOidx(),
                               yesNo(entry.isEnabled()));
        });
}

}  // namespace Orv::Drivers::Vek
