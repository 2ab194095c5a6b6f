#include "drivers/vek/ts/diag/table_dump.h"

#include <iomanip>
#include <ios>

#include <fmt/format.h>

namespace Orv::Drivers::Vek {

const char* yesNo(bool flag)
{
    return flag ? "YES" : "NO";
}

std::string dumpRefusal(const DumpedTable& table, uint32_t offset, uint32_t count)
{
    if (exceedsTable(offset, count, table.entryCount)) {
        return tableRangeText(offset, count, table.entryCount, table.name);
    }
    if (table.firstEntryReserved && offset == 0) {
        return fmt::format("Offset value 0 is not permitted in the VEK {}, since this is a reserved value.",
                           table.name);
    }
    return "";
}

void writeDumpLine(std::ostream& out, const DumpedTable& table, uint32_t index, uint32_t word,
                   const std::string& fields)
{
    // Composed apart from the stream, so that flags the caller left on it
    // (adjustment, letter case, base prefix, width) cannot alter the text.
    const std::string line = fmt::format("{:0{}} (0x{:08x}): {}\n", index, table.indexDigits, word, fields);
    out.write(line.data(), static_cast<std::streamsize>(line.size()));
    // Callers find the stream as a writer of zero-filled decimal fields
    // leaves it.
    out << std::dec << std::setfill('0') << std::flush;
}

}  // namespace Orv::Drivers::Vek
