#pragma once

#include "fpga_monitoring/fpga_mon_input_ts_event.h"

namespace Orv::Utils {

// An entry left the IP input table.
class FPGAMonEvent_InputTSRemoved : public FPGAMonInputTsEvent<FPGAMonEventType::InputTSRemoved> {
public:
    using FPGAMonInputTsEvent::FPGAMonInputTsEvent;
};

}  // namespace Orv::Utils
