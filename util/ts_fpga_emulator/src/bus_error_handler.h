#pragma once

namespace Orv::Utils {

// Installs the process's handler of SIGBUS. A device file that shrinks under
// its mapping (a file standing in for a device, reset by a test rig) faults
// the next access to the lost pages; the handler then writes one line,
// "TARQUEL - fatal Error: " and the text that names the device
// (Orv::Drivers::MappingRegistry), and ends the process with status 1. A
// SIGBUS that is no fault on a device mapping gets the default action, as if
// no handler were installed.
//
// The handler runs in signal context, so it only reads the registry and calls
// write and _exit. Install it in main, before any device is mapped.
void installBusErrorHandler();

}  // namespace Orv::Utils
