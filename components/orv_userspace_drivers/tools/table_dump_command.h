#pragma once

#include <ostream>

// vek_dump_tables: prints the FPGA tables of the two control devices with the
// table dumps, for engineers checking what the board (or a test) has written.
// Each device is mapped as the emulator maps it, read only through the dumps
// and never written.
//
// Runs the command on its arguments (argv[0] the program name): the listing
// goes to `out`, an error as one line to `err`. Returns the exit status: 0,
// or 2 after an error (bad option, unknown table, device that cannot be
// mapped, device access that fails).
int runTableDumpCommand(int argc, const char* const* argv, std::ostream& out, std::ostream& err);
