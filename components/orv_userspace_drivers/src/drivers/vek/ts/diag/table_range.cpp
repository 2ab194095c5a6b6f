/*
 * Holds the range test for device tables and the error text that goes with it.
 */
#include "drivers/vek/ts/diag/table_range.h"

#include <sstream>

namespace Orv::Drivers::Vek {

bool exceedsTable(uint32_t offset, uint32_t count, uint32_t tableSize)
{
    // Widening first keeps the carry: offset 0xFFFFFFFF with count 1 gives 0x100000000, not 0.
    return uint64_t{offset} + count > tableSize;
}

std::string tableRangeText(uint32_t offset, uint32_t count, uint32_t tableSize, const char* tableName)
{
    std::ostringstream text;
    text << "Offset (" << offset << ") and count (" << count << ") exceeds the size (" << tableSize << ") of the VEK "
         << tableName << ".";
    return text.str();
}

}  // namespace Orv::Drivers::Vek
