#include "orv/userspace_drivers/drivers/vek/ts/diag/iplut_diag.h"

#include "drivers/vek/ts/diag/entry_visitor.h"
#include "drivers/vek/ts/diag/table_range.h"
#include "orv/cpp_utils/errors.h"
#include "orv/userspace_drivers/drivers/vek/ts/register_map.h"

namespace Orv::Drivers::Vek {

uint32_t getIpLutBase(Orv::Drivers::IMemIf& /*mem*/, bool /*otherBank*/)
{
    return kIpLutFirstWord;
}

uint32_t getIpLutSize()
{
    return kIpLutEntryCount;
}

bool getIpLutBankBit(Orv::Drivers::IMemIf& mem)
{
    return (mem.read32(kIpLutFlagWord) & kControlBit) != 0;
}

std::list<IpInEntry> readIpLut(Orv::Drivers::IMemIf& mem, uint32_t offset, uint32_t count, bool all)
{
    if (exceedsTable(offset, count, getIpLutSize())) {
        throw Orv::CppUtil::InvalidArgumentError(tableRangeText(offset, count, getIpLutSize(), "IP LUT"), __FILE__,
                                                 __LINE__);
    }
    return collectEntries<IpInEntry>(mem, getIpLutBase(mem, false) + kIpLutWordsPerEntry * offset, count, all,
                                     [](const IpInEntry& entry) { return entry.isEnabled(); });
}

}  // namespace Orv::Drivers::Vek
