/*
 * Finds, reads and prints the PID LUT, which exists in two banks, and prints the TSI map and the
 * O-PID map. A bank select bit on the device tells which PID LUT bank is current, and callers may
 * ask for that one or the other. Ranges are checked before the device is accessed. After that the
 * shared walk loads the entries, and the lambdas decide which are shown and how their fields read.
 */
#include "orv/userspace_drivers/drivers/vek/ts/diag/pidlut_diag.h"

#include <fmt/format.h>

#include "drivers/vek/ts/diag/entry_visitor.h"
#include "drivers/vek/ts/diag/table_dump.h"
#include "drivers/vek/ts/diag/table_range.h"
#include "orv/cpp_utils/errors.h"
#include "orv/userspace_drivers/drivers/vek/ts/pidmapentry.h"
#include "orv/userspace_drivers/drivers/vek/ts/register_map.h"
#include "orv/userspace_drivers/drivers/vek/ts/tsimapentry.h"
#include "orv/userspace_drivers/drivers/vek/vek_platform.h"

namespace Orv::Drivers::Vek {

namespace {

// The tables that only the dumps read; the PID LUT's place is the readers'.
constexpr uint32_t TsiMapFirstWord = 0x100;
constexpr uint32_t OPidMapFirstWord = 0x4000;
constexpr DumpedTable PidLut{"PID LUT", PidLutEntryCount, 3, false};
constexpr DumpedTable TsiMap{"TSI MAP", 256, 3, false};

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

uint32_t getPidLutBase(Orv::Drivers::IMemIf& mem, bool otherBank)
{
    const bool currentIsBank1 = (mem.read32(PidLutBankSelectWord) & ControlBit) != 0;
    // Comparing the two flags for inequality acts as an exclusive or. With bank 1 current,
    // otherBank false gives bank 1 and true gives bank 0; with bank 0 current, the results swap.
    return currentIsBank1 != otherBank ? PidLutBank1FirstWord : PidLutBank0FirstWord;
}

uint32_t getPidLutSize()
{
    return PidLutEntryCount;
}

bool getPidLutBankBit(Orv::Drivers::IMemIf& mem)
{
    return (mem.read32(PidLutFlagWord) & ControlBit) != 0;
}

std::list<PidLutEntry> readPidLut(Orv::Drivers::IMemIf& mem, uint32_t offset, uint32_t count, bool all)
{
    // The check precedes getPidLutBase(), which itself reads the device, so a refused range causes
    // no access at all.
    if (exceedsTable(offset, count, getPidLutSize())) {
        throw Orv::CppUtil::InvalidArgumentError(tableRangeText(offset, count, getPidLutSize(), "PID LUT"), __FILE__,
                                                 __LINE__);
    }
    // The bank is read once: the whole call stays in the bank it started in.
    return collectEntries<PidLutEntry>(
        mem, getPidLutBase(mem, false) + PidLutWordsPerEntry * offset, count, all,
        [](const PidLutEntry& entry) { return entry.getCpuRoute() || entry.getOutRoute(); });
}

void dumpPidLut(Orv::Drivers::IMemIf& mem, uint32_t offset, uint32_t count, bool otherBank, bool all, std::ostream& out)
{
    // A default-constructed entry is the measure of an unused one. Without all, the dump shows
    // whatever differs from it, whereas readPidLut() goes by the two route flags, so the two may
    // select different entries.
    const PidLutEntry cleared;
    refuseBadRange(PidLut, offset, count);
    // dumpTable calls the first-word lambda once, before the walk, so a bank switch during the
    // dump does not move later lines to the other bank.
    dumpTable<PidLutEntry>(
        mem, PidLut, offset, count, all, out, [&] { return getPidLutBase(mem, otherBank); },
        [&](const PidLutEntry& entry) { return !(entry == cleared); },
        [](uint32_t, const PidLutEntry& entry) {
            // The PID is passed twice, for hexadecimal and decimal: 256 appears as 0x0100(0256).
            return fmt::format("TSIIDX:{:03}, PID:0x{:04x}({:04}), PIDIDX:{:04}, CPU_ROUTE:{}, OUT_ROUTE:{}, "
                               "FILTIDX:{:03}",
                               entry.getTsiIdx(), entry.getPid(), entry.getPid(), entry.getPidIdx(),
                               yesNo(entry.getCpuRoute()), yesNo(entry.getOutRoute()), entry.getFiltTabIdx());
        });
}

void dumpTsiMap(Orv::Drivers::IMemIf& mem, uint32_t offset, uint32_t count, bool all, std::ostream& out)
{
    refuseBadRange(TsiMap, offset, count);
    dumpTable<TsiMapEntry>(
        mem, TsiMap, offset, count, all, out, [] { return TsiMapFirstWord; },
        [](const TsiMapEntry& entry) { return entry.isEnabled(); },
        [](uint32_t index, const TsiMapEntry& entry) {
            return fmt::format("TSIIDX:{:03}, PIDIDX:{:04}, ENABLED:{}", index, entry.getPIDidx(),
                               yesNo(entry.isEnabled()));
        });
}

void dumpOPidMap(Orv::Drivers::IMemIf& mem, uint32_t offset, uint32_t count, bool all, std::ostream& out)
{
    // Entry 0 is marked as reserved, so a dump from offset 0 is refused even with count 0; the
    // first one allowed is offset 1. The reserved entry still takes up its words, and offset 1
    // therefore starts one entry's length after OPidMapFirstWord.
    const DumpedTable oPidMap{"O-PID MAP", getOPidMapSize(), 4, true};
    refuseBadRange(oPidMap, offset, count);
    dumpTable<PidMapEntry>(
        mem, oPidMap, offset, count, all, out, [] { return OPidMapFirstWord; },
        [](const PidMapEntry& entry) { return entry.isEnabled(); },
        [](uint32_t index, const PidMapEntry& entry) {
            return fmt::format("PIDIDX:{:04}, OPID:0x{:04x}({:04}), TSOIDX:{:03}, NEXTPIDIDX:{:04}, ENABLED:{}, "
                               "REMAP:{}",
                               index, entry.getRemapPID(), entry.getRemapPID(), entry.getTSOidx(),
                               entry.getNextPIDidx(), yesNo(entry.isEnabled()), yesNo(entry.isRemap()));
        });
}

}  // namespace Orv::Drivers::Vek
