#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "drivers/vek/ts/diag/entry_visitor.h"
#include "drivers/vek/ts/diag/table_range.h"
#include "orv/userspace_drivers/interfaces/imemif.h"

// The walk and the line layout that every table dump shares, said once.
namespace Orv::Drivers::Vek {

// What a dump knows of its table beyond the entry class.
struct DumpedTable {
    // As the errors name it, after "VEK ".
    const char* name;
    uint32_t entryCount;
    // Minimum digits of the index that starts each line.
    int indexDigits;
    // Entry 0 is no entry of the table proper and may not be dumped.
    bool firstEntryReserved;
};

// "YES" for a set flag, "NO" for a clear one.
const char* yesNo(bool flag);

// Writes the index (zero-filled to the table's digits), " (0x", the word index
// as eight lower-case hexadecimal digits, "): ", the fields and a newline as
// one piece, then flushes. Afterwards `out` is in decimal with fill "0".
void writeDumpLine(std::ostream& out, const DumpedTable& table, uint32_t index, uint32_t word,
                   const std::string& fields);

// Why a dump of entries offset to offset + count - 1 is refused (a range the
// table does not hold, or its reserved entry), or empty when it is not. Each
// dump raises it itself, so that its error names the dump's own file.
std::string dumpRefusal(const DumpedTable& table, uint32_t offset, uint32_t count);

// Dumps entries offset to offset + count - 1, which dumpRefusal accepts:
// firstWord() gives the word of entry 0, isSelected(entry) whether an entry is
// printed without `all`, and fieldsOf(index, entry) the text of its fields.
// Device and loader errors pass through; the lines written so far stay.
template <typename Entry, typename FirstWord, typename Selected, typename Fields>
void dumpTable(Orv::Drivers::IMemIf& mem, const DumpedTable& table, uint32_t offset, uint32_t count, bool all,
               std::ostream& out, FirstWord firstWord, Selected isSelected, Fields fieldsOf)
{
    const auto wordsPerEntry = static_cast<uint32_t>(Entry().getSerializedData().size());
    visitEntries<Entry>(mem, firstWord() + wordsPerEntry * offset, count,
                        [&](uint32_t k, uint32_t word, const Entry& entry) {
                            if (all || isSelected(entry)) {
                                writeDumpLine(out, table, offset + k, word, fieldsOf(offset + k, entry));
                            }
                        });
}

}  // namespace Orv::Drivers::Vek
