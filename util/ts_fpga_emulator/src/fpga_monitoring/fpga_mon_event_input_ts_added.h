#pragma once

#include "fpga_monitoring/fpga_mon_input_ts_event.h"

namespace Orv::Utils {

// An enabled entry appeared in the IP input table.
class FPGAMonEvent_InputTSAdded : public FPGAMonInputTsEvent<FPGAMonEventType::InputTSAdded> {
public:
    using FPGAMonInputTsEvent::FPGAMonInputTsEvent;
};

}  // namespace Orv::Utils
