#pragma once

#include <cstdint>
#include <list>

#include "orv/userspace_drivers/drivers/vek/ts/ipinentry.h"
#include "orv/userspace_drivers/interfaces/imemif.h"

// The IP input table of the TS input/output device: its place, its flag bit
// and its reader. `mem` is that device's memory.
namespace Orv::Drivers::Vek {

// Word index of entry 0; the table has one bank, so otherBank changes nothing.
uint32_t getIpLutBase(Orv::Drivers::IMemIf& mem, bool otherBank);
uint32_t getIpLutSize();
// Bit 0 of word 0, which the monitor reads around each snapshot.
bool getIpLutBankBit(Orv::Drivers::IMemIf& mem);

// Entries offset to offset + count - 1 in ascending index, only the enabled
// ones unless `all`. One vector read per entry and no lock: a table that
// changes meanwhile can come back partly old, partly new.
// Throws Orv::CppUtil::InvalidArgumentError, before anything is read, when
// the range exceeds the table; device errors pass through.
std::list<IpInEntry> readIpLut(Orv::Drivers::IMemIf& mem, uint32_t offset, uint32_t count, bool all);

}  // namespace Orv::Drivers::Vek
