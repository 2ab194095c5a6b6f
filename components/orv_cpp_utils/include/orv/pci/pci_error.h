/*
 * Declares the error type for PCI failures, caught on its own or through the root error.
 */
#pragma once

#include <string>

#include "orv/error.h"

namespace Orv::Pci {

class PciError : public Orv::Error {
public:
    PciError(const std::string& message, const char* file, int line);
};

}  // namespace Orv::Pci
