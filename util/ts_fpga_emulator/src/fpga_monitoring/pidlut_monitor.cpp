/*
 * Turns differences between two readings of the PID table into CPU-route events. The cached
 * snapshot holds the entries without a CPU route too; they are filtered out only when the
 * differences are reported.
 */
#include "fpga_monitoring/pidlut_monitor.h"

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

void PidLutMonitor::reportChanges(const PidLutSnapshot& snapshot)
{
    using Orv::Drivers::Vek::PidLutEntry;
    forEachDifference(
        m_CachedLut.second, snapshot.second,
        [this](const PidLutEntry& entry) {
            // The filter looks at the old entry here and at the new one below. If TSIIDX 3, PID
            // 256 loses its CPU route but stays in the table, the old entry sends a removal and
            // the new one sends nothing.
            if (entry.getCpuRoute()) {
                sendEvent(std::make_unique<FPGAMonEvent_CPUPIDRemoved>(entry.getTsiIdx(), entry.getPid()));
            }
        },
        [this](const PidLutEntry& entry) {
            // A difference among entries without a CPU route sends no event, yet the check still
            // completes and the cached copy is replaced.
            if (entry.getCpuRoute()) {
                sendEvent(std::make_unique<FPGAMonEvent_CPUPIDAdded>(entry.getTsiIdx(), entry.getPid()));
            }
        });
}

}  // namespace Orv::Utils
