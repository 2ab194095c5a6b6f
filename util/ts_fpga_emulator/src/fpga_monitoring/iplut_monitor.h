#pragma once

#include <atomic>
#include <memory>
#include <optional>

#include "orv/userspace_drivers/drivers/vek/ts/ipinentry.h"
#include "orv/userspace_drivers/interfaces/imemif.h"

#include "fpga_monitoring/fpga_event_consumer.h"
#include "fpga_monitoring/lut_monitor.h"

namespace Orv::Utils {

// Watches the IP input table of the TS input/output device and reports each
// input stream that appears (FPGAMonEvent_InputTSAdded) or disappears
// (FPGAMonEvent_InputTSRemoved), named by its URI text "udp://<address>" with
// ":<port>" unless the port is 0, together with its TSIIDX.
class IpLutMonitor : public LutMonitor {
public:
    // Reads nothing: the copy starts empty, so the first check reports every
    // enabled entry as added, and an input already in the table at start is
    // played like one added later.
    IpLutMonitor(std::shared_ptr<Orv::Drivers::IMemIf> devMem, IFPGAEventConsumer& consumer);

    void checkForChanges(const std::atomic<bool>& stop) override;

private:
    using IpLutSnapshot = Snapshot<Orv::Drivers::Vek::IpInEntry>;

    std::optional<IpLutSnapshot> readLut(const std::atomic<bool>& stop) const;
    void reportChanges(const IpLutSnapshot& snapshot);

    IpLutSnapshot m_CachedLut;
};

}  // namespace Orv::Utils
