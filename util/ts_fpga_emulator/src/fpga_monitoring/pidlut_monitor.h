#pragma once

#include <atomic>
#include <memory>
#include <optional>

#include "orv/userspace_drivers/drivers/vek/ts/pidlutentry.h"
#include "orv/userspace_drivers/interfaces/imemif.h"

#include "fpga_monitoring/fpga_event_consumer.h"
#include "fpga_monitoring/lut_monitor.h"

namespace Orv::Utils {

// Watches the current bank of the PID lookup table of the router device and
// reports each CPU route of a PID that appears (FPGAMonEvent_CPUPIDAdded) or
// disappears (FPGAMonEvent_CPUPIDRemoved). An entry routed to the CPU whose
// other fields change is reported as removed, then added; entries routed only
// to the output are never reported.
class PidLutMonitor : public LutMonitor {
public:
    // Reads nothing: the copy starts empty, so the first check reports every
    // CPU route as added, and a route already in the table at start is played
    // like one added later.
    PidLutMonitor(std::shared_ptr<Orv::Drivers::IMemIf> devMem, IFPGAEventConsumer& consumer);

    void checkForChanges(const std::atomic<bool>& stop) override;

private:
    using PidLutSnapshot = Snapshot<Orv::Drivers::Vek::PidLutEntry>;

    std::optional<PidLutSnapshot> readLut(const std::atomic<bool>& stop) const;
    void reportChanges(const PidLutSnapshot& snapshot);

    PidLutSnapshot m_CachedLut;
};

}  // namespace Orv::Utils
