#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "orv/userspace_drivers/drivers/vek/ts/ipinentry.h"
#include "orv/userspace_drivers/drivers/vek/ts/pidlutentry.h"

namespace Orv::Testing {

// The FPGA's side of a device file: the whole file mapped shared through a
// mapping of its own, so words poked here are what the code under test sees
// through its own PciIf, as if the FPGA had changed them. Word W is bytes 4W
// to 4W+3. Every load and store is one atomic 32-bit access, in program order,
// so a reader on another thread or in another process never sees a torn word.
//
// Table entries are written word by word as the FPGA would: an entry that
// comes into use gets its enabling word (the one with ENABLED or the route
// bits) last, an entry that goes out of use gets it first, so a reader never
// sees an entry in use with half its fields.
//
// Throws std::system_error when the file cannot be opened or mapped,
// std::out_of_range for a word outside the file or an entry outside its table,
// std::invalid_argument for a bank other than 0 or 1.
class FpgaMemory {
public:
    // Maps an existing file as it is; nothing is cleared.
    explicit FpgaMemory(const std::string& path);
    ~FpgaMemory();

    FpgaMemory(const FpgaMemory&) = delete;
    FpgaMemory& operator=(const FpgaMemory&) = delete;

    uint32_t wordCount() const;
    uint32_t peek(uint32_t word) const;
    void poke(uint32_t word, uint32_t value);

    // Fills every watched table whose words lie wholly inside the file with
    // cleared entries, so that it reads as not in use: the IP input table from
    // 0x2800 bytes on (a TS input/output device has 0x4000), both PID lookup
    // table banks from 0x10000 bytes on (a router device has 0x20000; its
    // words where the IP input table would lie are cleared too, harmlessly).
    void clearTables();

    void writeIpLutEntry(uint32_t index, Orv::Drivers::Vek::IpInEntry entry);
    // Into the current bank, as the bank-select word says.
    void writePidLutEntry(uint32_t index, Orv::Drivers::Vek::PidLutEntry entry);
    void writePidLutEntry(uint32_t bank, uint32_t index, Orv::Drivers::Vek::PidLutEntry entry);

    // Sets bit 0 of the bank-select word, keeping its other bits.
    void selectPidLutBank(uint32_t bank);
    uint32_t currentPidLutBank() const;

private:
    uint32_t* wordAt(uint32_t word) const;
    void writeEntryWords(uint32_t firstWord, const std::vector<uint32_t>& words, bool inUse);

    uint32_t* m_Words = nullptr;
    std::size_t m_ByteSize = 0;
    uint32_t m_WordCount = 0;
};

}  // namespace Orv::Testing
