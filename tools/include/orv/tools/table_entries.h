#pragma once

#include <cstdint>
#include <string>

namespace Orv::Testing {
class FpgaMemory;
}

namespace Orv::Tools {

// The entries that the tests, the benchmarks and tarquel_tables put into the
// emulator's two watched tables, written through the FPGA's side of a device
// file so that an entry comes into use, or goes, as a whole. Say here, once,
// what an input and a CPU route are made of.
//
// Throws std::out_of_range for an entry outside its table (FpgaMemory) and
// Orv::Drivers::Vek::VekDriverError for a field out of its range or an
// address text that does not parse (the entry classes); nothing is written
// then.

// IP input table entry index of the TS input/output device in use: the
// input of that address and UDP port plays under tsiidx.
void addInput(Orv::Testing::FpgaMemory& tsio, uint32_t index, uint32_t tsiidx, const std::string& ip, uint32_t port);
void removeInput(Orv::Testing::FpgaMemory& tsio, uint32_t index);

// PID lookup table entry index of the router device, in the current bank,
// routes pid of tsiidx to the CPU, and to the FPGA's output too when
// toOutputToo: the route that makes tarquel write the PID's packets into its
// data device.
void addCpuRoute(Orv::Testing::FpgaMemory& router, uint32_t index, uint32_t tsiidx, uint32_t pid,
                 bool toOutputToo = false);
void removeRoute(Orv::Testing::FpgaMemory& router, uint32_t index);

}  // namespace Orv::Tools
