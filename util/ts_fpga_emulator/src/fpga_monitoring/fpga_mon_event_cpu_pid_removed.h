#pragma once

#include "fpga_monitoring/fpga_mon_cpu_pid_event.h"

namespace Orv::Utils {

// A PID of an input lost its route to the CPU.
class FPGAMonEvent_CPUPIDRemoved : public FPGAMonCpuPidEvent<FPGAMonEventType::CPUPIDRemoved> {
public:
    using FPGAMonCpuPidEvent::FPGAMonCpuPidEvent;
};

}  // namespace Orv::Utils
