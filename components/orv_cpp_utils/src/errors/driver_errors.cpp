/*
 * Puts the driver and device-memory prefixes before the message and leaves the location to the
 * root error.
 */
#include "orv/drivers/driver_errors.h"

namespace Orv::Drivers {

DriverError::DriverError(const std::string& text, const char* file, int line)
    : Error("Driver (user space) error: " + text, file, line)
{
}

DevMemError::DevMemError(const std::string& message, const char* file, int line)
    : Error("Device memory Error: " + message, file, line)
{
}

namespace Vek {

// The base adds its prefix in front: "Driver (user space) error: VEK Driver (user space) error:
// m(f:1)".
VekDriverError::VekDriverError(const std::string& message, const char* file, int line)
    : DriverError("VEK Driver (user space) error: " + message, file, line)
{
}

}  // namespace Vek
}  // namespace Orv::Drivers
