/*
 * Prefixes PCI messages before the root error adds the location.
 */
#include "orv/pci/pci_error.h"

namespace Orv::Pci {

PciError::PciError(const std::string& message, const char* file, int line)
    : Error("PCI Error: " + message, file, line)
{
}

}  // namespace Orv::Pci
