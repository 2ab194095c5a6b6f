#include "orv/userspace_drivers/drivers/vek/ts/diag/pidlut_diag.h"

#include "drivers/vek/ts/diag/entry_visitor.h"
#include "drivers/vek/ts/diag/table_range.h"
#include "orv/cpp_utils/errors.h"
#include "orv/userspace_drivers/drivers/vek/ts/register_map.h"

namespace Orv::Drivers::Vek {

uint32_t getPidLutBase(Orv::Drivers::IMemIf& mem, bool otherBank)
{
    const bool currentIsBank1 = (mem.read32(kPidLutBankSelectWord) & kControlBit) != 0;
    return currentIsBank1 != otherBank ? kPidLutBank1FirstWord : kPidLutBank0FirstWord;
}

uint32_t getPidLutSize()
{
    return kPidLutEntryCount;
}

bool getPidLutBankBit(Orv::Drivers::IMemIf& mem)
{
    return (mem.read32(kPidLutFlagWord) & kControlBit) != 0;
}

std::list<PidLutEntry> readPidLut(Orv::Drivers::IMemIf& mem, uint32_t offset, uint32_t count, bool all)
{
    if (exceedsTable(offset, count, getPidLutSize())) {
        throw Orv::CppUtil::InvalidArgumentError(tableRangeText(offset, count, getPidLutSize(), "PID LUT"), __FILE__,
                                                 __LINE__);
    }
    // The bank is read once: the whole call stays in the bank it started in.
    return collectEntries<PidLutEntry>(
        mem, getPidLutBase(mem, false) + kPidLutWordsPerEntry * offset, count, all,
        [](const PidLutEntry& entry) { return entry.getCpuRoute() || entry.getOutRoute(); });
}

}  // namespace Orv::Drivers::Vek
