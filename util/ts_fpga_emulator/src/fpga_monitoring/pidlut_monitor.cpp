#include "fpga_monitoring/pidlut_monitor.h"

#include <cstdint>
#include <utility>

#include "orv/userspace_drivers/drivers/vek/ts/diag/pidlut_diag.h"

#include "fpga_monitoring/fpga_mon_event_cpu_pid_added.h"
#include "fpga_monitoring/fpga_mon_event_cpu_pid_removed.h"

namespace Orv::Utils {

PidLutMonitor::PidLutMonitor(std::shared_ptr<Orv::Drivers::IMemIf> devMem, IFPGAEventConsumer& consumer)
    : LutMonitor(std::move(devMem), consumer)
{
}

void PidLutMonitor::checkForChanges(const std::atomic<bool>& stop)
{
    applySnapshot(m_CachedLut, readLut(stop), [this](const PidLutSnapshot& snapshot) { reportChanges(snapshot); });
}

std::optional<PidLutMonitor::PidLutSnapshot> PidLutMonitor::readLut(const std::atomic<bool>& stop) const
{
    namespace Vek = Orv::Drivers::Vek;
    return takeStableSnapshot<Vek::PidLutEntry>(Vek::getPidLutBankBit, Vek::readPidLut, Vek::getPidLutSize(), stop);
}

namespace {

// The fields that entry equality compares, packed at their widths: an 8-bit
// TSIIDX, the 13-bit PID, the 12-bit PIDIDX, the 8-bit FILTIDX and the two
// route flags.
uint64_t equalityKey(const Orv::Drivers::Vek::PidLutEntry& entry)
{
    return uint64_t{entry.getTsiIdx()} << 35 | uint64_t{entry.getPid()} << 22 | uint64_t{entry.getPidIdx()} << 10 |
           uint64_t{entry.getFiltTabIdx()} << 2 | uint64_t{entry.getCpuRoute()} << 1 | uint64_t{entry.getOutRoute()};
}

}  // namespace

void PidLutMonitor::reportChanges(const PidLutSnapshot& snapshot)
{
    using Orv::Drivers::Vek::PidLutEntry;
    forEachDifference(
        m_CachedLut.second, snapshot.second, equalityKey,
        [this](const PidLutEntry& entry) {
            if (entry.getCpuRoute()) {
                sendEvent(std::make_unique<FPGAMonEvent_CPUPIDRemoved>(entry.getTsiIdx(), entry.getPid()));
            }
        },
        [this](const PidLutEntry& entry) {
            if (entry.getCpuRoute()) {
                sendEvent(std::make_unique<FPGAMonEvent_CPUPIDAdded>(entry.getTsiIdx(), entry.getPid()));
            }
        });
}

}  // namespace Orv::Utils
