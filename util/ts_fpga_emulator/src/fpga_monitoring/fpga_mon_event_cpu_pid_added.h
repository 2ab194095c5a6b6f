#pragma once

#include "fpga_monitoring/fpga_mon_cpu_pid_event.h"

namespace Orv::Utils {

// A PID of an input gained its route to the CPU.
class FPGAMonEvent_CPUPIDAdded : public FPGAMonCpuPidEvent<FPGAMonEventType::CPUPIDAdded> {
public:
    using FPGAMonCpuPidEvent::FPGAMonCpuPidEvent;
};

}  // namespace Orv::Utils
