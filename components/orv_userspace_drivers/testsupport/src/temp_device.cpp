/*
 * Creates the file, maps it, then clears the tables that fit.
 */
#include "orv/userspace_drivers/testsupport/temp_device.h"

namespace Orv::Testing {

TempDevice::TempDevice(uint32_t byteSize)
    : TempFile(byteSize)
    , FpgaMemory(TempFile::path())
{
    clearTables();
}

}  // namespace Orv::Testing
