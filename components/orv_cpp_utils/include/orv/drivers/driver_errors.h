#pragma once

#include <string>

#include "orv/error.h"

namespace Orv::Drivers {

// Base of the user-space driver errors; never thrown itself.
class DriverError : public Orv::Error {
protected:
    DriverError(const std::string& text, const char* file, int line);
};

// An access outside a mapping or not aligned to its element size.
class DevMemError : public Orv::Error {
public:
    DevMemError(const std::string& message, const char* file, int line);
};

namespace Vek {

// A table-entry field out of range, or an address text that does not parse.
class VekDriverError : public Orv::Drivers::DriverError {
public:
    VekDriverError(const std::string& message, const char* file, int line);
};

}  // namespace Vek
}  // namespace Orv::Drivers
