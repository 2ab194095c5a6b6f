#pragma once

#include <cstdint>
#include <list>

#include "orv/userspace_drivers/drivers/vek/ts/pidlutentry.h"
#include "orv/userspace_drivers/interfaces/imemif.h"

// The PID lookup table of the router device: its two banks, its flag bit and
// its reader. `mem` is that device's memory.
namespace Orv::Drivers::Vek {

// Word index of entry 0 of the current bank (bit 0 of word 0x81), or of the
// other bank when otherBank is set. Reads the bank-select word.
uint32_t getPidLutBase(Orv::Drivers::IMemIf& mem, bool otherBank);
// Entries per bank.
uint32_t getPidLutSize();
// Bit 0 of word 1, which the monitor reads around each snapshot.
bool getPidLutBankBit(Orv::Drivers::IMemIf& mem);

// Entries offset to offset + count - 1 of the current bank in ascending
// index, only those with CPU_ROUTE or OUT_ROUTE unless `all`. The bank is
// chosen once per call. One vector read per entry and no lock.
// Throws Orv::CppUtil::InvalidArgumentError, before anything is read, when
// the range exceeds the table; device errors pass through.
std::list<PidLutEntry> readPidLut(Orv::Drivers::IMemIf& mem, uint32_t offset, uint32_t count, bool all);

}  // namespace Orv::Drivers::Vek
