#include "orv/userspace_drivers/testsupport/temp_device.h"

namespace Orv::Drivers::TestSupport {

TempDevice::TempDevice(uint32_t byteSize)
    : TempFile(byteSize),
      FpgaMemory(TempFile::path())
{
    clearTables();
}

}  // namespace Orv::Drivers::TestSupport
