#pragma once

#include <cstdint>
#include <list>
#include <ostream>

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

// Text dumps of the TS input/output device's tables, for diagnostics: one line
// per entry of offset to offset + count - 1, only those in use unless `all`,
// each written whole and flushed. Nothing of the emulator calls them.
//
//     005 (0x0000080a): IP:239.1.1.1, UDP_PORT:01234, TSIIDX:007, ENABLED:YES
//
// After a line the stream is in decimal with fill "0"; a dump that prints
// nothing leaves its format alone. The tables are read without a lock, so one
// that changes meanwhile may print partly old, partly new.
// Throws Orv::CppUtil::InvalidArgumentError, before anything is read or
// written, when the range exceeds the table; device errors pass through and
// the lines already written stay.

// The IP input table (256 entries); an entry is in use when ENABLED.
void dumpIpLut(Orv::Drivers::IMemIf& mem, uint32_t offset, uint32_t count, bool otherBank, bool all, std::ostream& out);
// The PHYS IN MAP (64 entries from word 0x80); an entry is in use when it
// feeds a TSIIDX other than 255.
void dumpPhysInMap(Orv::Drivers::IMemIf& mem, uint32_t offset, uint32_t count, bool all, std::ostream& out);
// The IP OUT LUT (256 entries of four words from word 0x400).
void dumpIpOutLut(Orv::Drivers::IMemIf& mem, uint32_t offset, uint32_t count, bool all, std::ostream& out);
// The PHYS OUT MAP (256 entries from word 0x100).
void dumpPhysOutMap(Orv::Drivers::IMemIf& mem, uint32_t offset, uint32_t count, bool all, std::ostream& out);

}  // namespace Orv::Drivers::Vek
