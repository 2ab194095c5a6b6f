#pragma once

#include <memory>

#include "fpga_monitoring/fpga_mon_event.h"

namespace Orv::Utils {

// Receiver of the table monitors' events. handleEvent is called on the monitor
// thread, one event at a time, and everything it does delays the polling of
// the tables. The consumer owns the event from the call on.
class IFPGAEventConsumer {
public:
    virtual void handleEvent(std::unique_ptr<FPGAMonEvent> event) = 0;
    // Called on the monitor thread after the last event of a check that found
    // its table changed. A removal and an addition of the same thing come in
    // one check when an entry is rewritten; a consumer that holds back the
    // effect of removals until here opens no gap between the two.
    virtual void handleCheckComplete() {}
    virtual ~IFPGAEventConsumer() = default;
};

}  // namespace Orv::Utils
