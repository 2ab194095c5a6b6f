#pragma once

#include <cstdint>

#include "orv/userspace_drivers/testsupport/fpga_memory.h"
#include "orv/userspace_drivers/testsupport/temp_file.h"

namespace Orv::Testing {

// A temporary file-backed device of a given size: a TempFile with the FPGA's
// mapping of it, whose watched tables start cleared (FpgaMemory::clearTables)
// and all other words zero. Hand path() to the code under test (PciIf opens it
// read-write and maps it shared) and drive its words and entries as the FPGA
// would. The mapping goes first, then the file, on destruction.
//
//     TempDevice tsio(0x4000);
//     Orv::Pci::PciIf pci(tsio.path(), 0x4000, 0);
//     tsio.writeIpLutEntry(3, Orv::Drivers::Vek::IpInEntry(7, "239.1.1.1", 1234));
//     // readIpLut(pci, 0, 256, false) now lists that one entry
//     tsio.poke(Orv::Drivers::Vek::IpLutFlagWord, 1);
class TempDevice : private TempFile, public FpgaMemory {
public:
    explicit TempDevice(uint32_t byteSize);

    using TempFile::path;
};

}  // namespace Orv::Testing
