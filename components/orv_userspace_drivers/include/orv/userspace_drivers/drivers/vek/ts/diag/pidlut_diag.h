#pragma once

#include <cstdint>
#include <list>
#include <ostream>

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

// Text dumps of the router device's tables, for diagnostics, laid out and
// behaving as the TS input/output device's dumps (iplut_diag.h):
//
//     003 (0x00002006): TSIIDX:001, PID:0x0100(0256), PIDIDX:0012, CPU_ROUTE:YES, OUT_ROUTE:NO, FILTIDX:255
//
// Throws Orv::CppUtil::InvalidArgumentError, before anything is read or
// written, when the range exceeds the table; device errors pass through and
// the lines already written stay.

// The PID lookup table's current bank, or the other one when otherBank is set,
// chosen once per call; an entry is printed when it differs from a cleared
// one in any field.
void dumpPidLut(Orv::Drivers::IMemIf& mem, uint32_t offset, uint32_t count, bool otherBank, bool all,
                std::ostream& out);
// The TSI MAP (256 entries from word 0x100).
void dumpTsiMap(Orv::Drivers::IMemIf& mem, uint32_t offset, uint32_t count, bool all, std::ostream& out);
// The O-PID MAP (4096 entries of two words from word 0x4000). Entry 0 is
// reserved: an offset of 0 is refused too, after the range test.
void dumpOPidMap(Orv::Drivers::IMemIf& mem, uint32_t offset, uint32_t count, bool all, std::ostream& out);

}  // namespace Orv::Drivers::Vek
