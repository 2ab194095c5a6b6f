// The monitor thread reads both watched tables twice every millisecond, so a
// full read of each must stay far below that budget. Measured on file-backed
// mappings, as the tests use them, with a given number of entries in use,
// spread evenly over the table.

#include <cstdint>
#include <list>

#include <benchmark/benchmark.h>

#include "orv/userspace_drivers/drivers/vek/ts/diag/iplut_diag.h"
#include "orv/userspace_drivers/drivers/vek/ts/diag/pidlut_diag.h"
#include "orv/userspace_drivers/drivers/vek/vek_platform.h"
#include "orv/userspace_drivers/interfaces/pci/pciif.h"
#include "orv/userspace_drivers/testsupport/temp_device.h"

namespace {

using namespace Orv::Drivers::Vek;
using Orv::Testing::TempDevice;

// Every (tableSize / inUse)-th entry; none for 0.
template <typename Write> void spreadEntries(uint32_t tableSize, int64_t inUse, Write write)
{
    for (int64_t k = 0; k < inUse; ++k) {
        write(static_cast<uint32_t>(k * tableSize / inUse), static_cast<uint32_t>(k));
    }
}

void BM_ReadIpLut(benchmark::State& state)
{
    TempDevice device(getTsioDeviceMemSize());
    spreadEntries(getIpLutSize(), state.range(0), [&](uint32_t index, uint32_t k) {
        device.writeIpLutEntry(index, IpInEntry(k % 256, Orv::CppUtil::IpAdrContainer(0xEF000000 + k), 1234));
    });
    Orv::Pci::PciIf pci(device.path(), static_cast<int32_t>(getTsioDeviceMemSize()), 0);

    for (auto _ : state) {
        std::list<IpInEntry> entries = readIpLut(pci, 0, getIpLutSize(), false);
        benchmark::DoNotOptimize(entries);
    }
    state.SetItemsProcessed(state.iterations() * getIpLutSize());
    state.counters["in_use"] = static_cast<double>(readIpLut(pci, 0, getIpLutSize(), false).size());
}
BENCHMARK(BM_ReadIpLut)->Arg(0)->Arg(64)->Arg(256);

void BM_ReadPidLut(benchmark::State& state)
{
    TempDevice device(getRouterDeviceMemSize());
    spreadEntries(getPidLutSize(), state.range(0), [&](uint32_t index, uint32_t k) {
        device.writePidLutEntry(index, PidLutEntry(k % 256, k % 8192, 1 + k % 4095, false, true));
    });
    Orv::Pci::PciIf pci(device.path(), static_cast<int32_t>(getRouterDeviceMemSize()), 0);

    for (auto _ : state) {
        std::list<PidLutEntry> entries = readPidLut(pci, 0, getPidLutSize(), false);
        benchmark::DoNotOptimize(entries);
    }
    state.SetItemsProcessed(state.iterations() * getPidLutSize());
    state.counters["in_use"] = static_cast<double>(readPidLut(pci, 0, getPidLutSize(), false).size());
}
BENCHMARK(BM_ReadPidLut)->Arg(0)->Arg(64)->Arg(2048);

}  // namespace
