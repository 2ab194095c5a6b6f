#pragma once

#include <cstdint>
#include <string>

// The range test of every reader and dump of a table, said once.
namespace Orv::Drivers::Vek {

// True when entries offset to offset + count - 1 do not all lie in a table of
// tableSize entries; computed without wrap-around.
bool exceedsTable(uint32_t offset, uint32_t count, uint32_t tableSize);

// "Offset (o) and count (c) exceeds the size (n) of the VEK <tableName>."
std::string tableRangeText(uint32_t offset, uint32_t count, uint32_t tableSize, const char* tableName);

}  // namespace Orv::Drivers::Vek
