#pragma once

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include <spdlog/logger.h>

#include "orv/logging/logger_name.h"

#include "fpga_monitoring/lut_monitor.h"

namespace Orv::Utils {

// The emulator's main loop: one thread that asks every table monitor in turn,
// in the order given, for changes, then sleeps 1 ms, until destruction. Every
// event, and the consumer's whole reaction to it, runs on that thread.
//
// Owns the table monitors and destroys them, in order, only after the thread
// has been joined. An exception that leaves a monitor's checkForChanges() is
// fatal: the emulator cannot go on without its table watch, so the thread
// reports it on standard error and ends the process with a failure status.
class FPGAMonitor {
public:
    // Starts polling; lutMonitors must not be empty.
    explicit FPGAMonitor(std::vector<std::unique_ptr<LutMonitor>> lutMonitors);
    // Stops and joins the thread; waits as long as the cycle in progress lasts.
    virtual ~FPGAMonitor();

    FPGAMonitor(const FPGAMonitor&) = delete;
    FPGAMonitor& operator=(const FPGAMonitor&) = delete;

private:
    void monitorThread();
    void pollLutMonitors();

    ORVEL_DECLARE_LOGGER_NAME;
    std::shared_ptr<spdlog::logger> m_Logger;
    std::thread m_Thread;
    std::atomic<bool> m_Stop{false};
    std::vector<std::unique_ptr<LutMonitor>> m_LutMonitors;
};

}  // namespace Orv::Utils
