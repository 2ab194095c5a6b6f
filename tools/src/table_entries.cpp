/*
 * Builds entries of the IP input table and the PID lookup table and writes them into FPGA memory
 * at an index the caller picks. Removing writes a default-constructed entry over the old one, so
 * entries at other indexes do not move.
 */
#include "orv/tools/table_entries.h"

#include "orv/userspace_drivers/drivers/vek/ts/ipinentry.h"
#include "orv/userspace_drivers/drivers/vek/ts/pidlutentry.h"
#include "orv/userspace_drivers/testsupport/fpga_memory.h"

namespace Orv::Tools {

namespace {

namespace Vek = Orv::Drivers::Vek;

// PIDIDX counts from 1 (the entry refuses 0); a CPU route asks for no
// particular one.
constexpr uint32_t CpuRoutePidIdx = 1;

}  // namespace

void addInput(Orv::Testing::FpgaMemory& tsio, uint32_t index, uint32_t tsiidx, const std::string& ip, uint32_t port)
{
    tsio.writeIpLutEntry(index, Vek::IpInEntry(tsiidx, ip, port));
}

void removeInput(Orv::Testing::FpgaMemory& tsio, uint32_t index)
{
    tsio.writeIpLutEntry(index, Vek::IpInEntry());
}

void addCpuRoute(Orv::Testing::FpgaMemory& router, uint32_t index, uint32_t tsiidx, uint32_t pid, bool toOutputToo)
{
    // The last flag is fixed at true; toOutputToo sets the one before it.
    router.writePidLutEntry(index, Vek::PidLutEntry(tsiidx, pid, CpuRoutePidIdx, toOutputToo, true));
}

void removeRoute(Orv::Testing::FpgaMemory& router, uint32_t index)
{
    router.writePidLutEntry(index, Vek::PidLutEntry());
}

}  // namespace Orv::Tools
