// One poll cycle of the monitor thread: the IP table monitor's check, then
// the PID table monitor's, on file-backed devices. The idle emulator pays it
// about 1000 times a second, so core_pct_at_1kHz, the CPU time of 1000 cycles
// per second of a core, is the share of a core that polling alone takes.

#include <time.h>

#include <atomic>
#include <cstdint>
#include <memory>

#include <benchmark/benchmark.h>

#include "orv/userspace_drivers/drivers/vek/ts/ipinentry.h"
#include "orv/userspace_drivers/drivers/vek/ts/pidlutentry.h"
#include "orv/userspace_drivers/drivers/vek/vek_platform.h"
#include "orv/userspace_drivers/interfaces/pci/pciif.h"
#include "orv/userspace_drivers/testsupport/temp_device.h"

#include "fpga_monitoring/fpga_event_consumer.h"
#include "fpga_monitoring/iplut_monitor.h"
#include "fpga_monitoring/pidlut_monitor.h"

namespace {

namespace Vek = Orv::Drivers::Vek;
using Orv::Testing::TempDevice;

class DiscardingConsumer : public Orv::Utils::IFPGAEventConsumer {
public:
    void handleEvent(std::unique_ptr<Orv::Utils::FPGAMonEvent>) override {}
};

// Both devices with the first ipInUse IP entries and the first pidInUse PID
// entries in use, distinct and in ascending order, already known to both
// monitors.
class Tables {
public:
    Tables(uint32_t ipInUse, uint32_t pidInUse)
    {
        for (uint32_t k = 0; k < ipInUse; ++k) {
            m_Tsio.writeIpLutEntry(k, Vek::IpInEntry(k, Orv::CppUtil::IpAdrContainer(0xEF000000 + k), 1234));
        }
        for (uint32_t k = 0; k < pidInUse; ++k) {
            m_Router.writePidLutEntry(k, pidEntry(k, 1));
        }
        checkBoth();  // takes the entries as the monitors' copies
    }

    static Vek::PidLutEntry pidEntry(uint32_t k, uint32_t filtIdx)
    {
        return Vek::PidLutEntry(k / 32, 32 + k % 32, 1, filtIdx, false, true);
    }

    void checkBoth()
    {
        m_Ip.checkForChanges(m_NeverStop);
        m_Pid.checkForChanges(m_NeverStop);
    }

    TempDevice& router() { return m_Router; }

private:
    static std::shared_ptr<Orv::Pci::PciIf> map(const TempDevice& device, uint32_t size)
    {
        return std::make_shared<Orv::Pci::PciIf>(device.path(), static_cast<int32_t>(size), 0);
    }

    const std::atomic<bool> m_NeverStop{false};
    DiscardingConsumer m_Consumer;
    TempDevice m_Tsio{Vek::getTsioDeviceMemSize()};
    TempDevice m_Router{Vek::getRouterDeviceMemSize()};
    Orv::Utils::IpLutMonitor m_Ip{map(m_Tsio, Vek::getTsioDeviceMemSize()), m_Consumer};
    Orv::Utils::PidLutMonitor m_Pid{map(m_Router, Vek::getRouterDeviceMemSize()), m_Consumer};
};

double threadCpuSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Runs cycle once per iteration and reports the CPU time of 1000 cycles as a
// percentage of one second of a core.
template <typename Cycle> void measureCycles(benchmark::State& state, Cycle cycle)
{
    const double start = threadCpuSeconds();
    for (auto _ : state) {
        cycle();
    }
    const double perCycle = (threadCpuSeconds() - start) / static_cast<double>(state.iterations());
    state.counters["core_pct_at_1kHz"] = perCycle * 1000 * 100;
}

void BM_PollCycleUnchanged(benchmark::State& state)
{
    Tables tables(static_cast<uint32_t>(state.range(0)), static_cast<uint32_t>(state.range(1)));
    measureCycles(state, [&] { tables.checkBoth(); });
}
BENCHMARK(BM_PollCycleUnchanged)->ArgNames({"ip", "pid"})->Args({0, 0})->Args({256, 2048});

// The cost of a cycle that finds one CPU route changed in a full PID table:
// the diff of the two lists of 2048 entries and its two events.
void BM_PollCycleOneRouteChanged(benchmark::State& state)
{
    Tables tables(256, 2048);
    uint32_t filtIdx = 1;
    measureCycles(state, [&] {
        filtIdx ^= 3;  // 2, 1, 2, ...
        tables.router().writePidLutEntry(1024, Tables::pidEntry(1024, filtIdx));
        tables.checkBoth();
    });
}
BENCHMARK(BM_PollCycleOneRouteChanged);

}  // namespace
