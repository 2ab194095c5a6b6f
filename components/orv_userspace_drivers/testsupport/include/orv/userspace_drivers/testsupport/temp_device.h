#pragma once

#include <cstdint>

#include "orv/userspace_drivers/testsupport/fpga_memory.h"
#include "orv/userspace_drivers/testsupport/temp_file.h"

namespace Orv::Drivers::TestSupport {

// A temporary file-backed device of a given size: a zero-filled TempFile with
// the FPGA's mapping of it. Hand path() to the code under test (PciIf opens it
// read-write and maps it shared) and drive its words as the FPGA would. The
// mapping goes first, then the file, on destruction.
//
//     TempDevice device(0x4000);
//     Orv::Pci::PciIf pci(device.path(), 0x4000, 0);
//     device.poke(0x10, 42);  // pci.read32(0x10) now returns 42
class TempDevice : private TempFile, public FpgaMemory {
public:
    explicit TempDevice(uint32_t byteSize);

    using TempFile::path;
};

}  // namespace Orv::Drivers::TestSupport
