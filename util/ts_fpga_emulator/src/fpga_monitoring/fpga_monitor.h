#pragma once

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include <spdlog/logger.h>

#include "orv/logging/logger_name.h"

namespace Orv::Utils {

class LutMonitor;

// What becomes of the process when an error leaves a table check: the owner
// decides. Called on the monitor thread, which ends when the handler returns.
using FatalErrorHandler = std::function<void(const std::exception& error)>;

// The emulator's main loop: one thread that asks every table monitor in turn,
// in the order given, for changes, then sleeps 1 ms, until destruction. Every
// event, and the consumer's whole reaction to it, runs on that thread.
//
// Owns the table monitors and destroys them, in order, only after the thread
// has been joined. An exception that leaves a monitor's checkForChanges() is
// fatal, since the emulator cannot go on without its table watch: the thread
// hands it to the fatal-error handler.
class FPGAMonitor {
public:
    // Starts polling; lutMonitors must not be empty.
    FPGAMonitor(std::vector<std::unique_ptr<LutMonitor>> lutMonitors, FatalErrorHandler onFatalError);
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
    FatalErrorHandler m_OnFatalError;
};

}  // namespace Orv::Utils
