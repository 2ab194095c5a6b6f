/*
 * Polls the table monitors on a thread that lives from construction to destruction. m_Stop is the
 * only state the two threads both touch while it runs: the destructor sets it, the loop tests it,
 * and each check receives it.
 */
#include "fpga_monitoring/fpga_monitor.h"

#include <chrono>
#include <exception>
#include <utility>

#include <spdlog/spdlog.h>

#include "orv/cpp_utils/assert_handler.h"
#include "orv/logging/logsystem.h"

#include "fpga_monitoring/lut_monitor.h"

namespace Orv::Utils {

FPGAMonitor::FPGAMonitor(std::vector<std::unique_ptr<LutMonitor>> lutMonitors, FatalErrorHandler onFatalError)
    : m_Logger(Orv::Log::getLogsystem()->getLogger(_ORVELMACRO_loggerName()))
    , m_LutMonitors(std::move(lutMonitors))
    , m_OnFatalError(std::move(onFatalError))
{
    ORVEL_ASSERT(!m_LutMonitors.empty());
    m_Thread = std::thread(&FPGAMonitor::monitorThread, this);  // last: the thread sees a complete object
}

FPGAMonitor::~FPGAMonitor()
{
    SPDLOG_LOGGER_CALL(m_Logger, spdlog::level::debug, "Destroy FPGAMonitor");
    // Must precede the join, which would otherwise wait for a loop that has no reason to end.
    m_Stop = true;
    m_Thread.join();
    SPDLOG_LOGGER_CALL(m_Logger, spdlog::level::debug, "Joined with FPGAMonitor thread");
    for (std::unique_ptr<LutMonitor>& lutMonitor : m_LutMonitors) {
        lutMonitor.reset();  // in polling order, not in the vector's destruction order
    }
}

void FPGAMonitor::monitorThread()
{
    SPDLOG_LOGGER_CALL(m_Logger, spdlog::level::debug, "Enter the main thread of FPGAMonitor");
    try {
        while (!m_Stop) {
            pollLutMonitors();
            // A stop that came during the pass skips the sleep.
            if (m_Stop) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));  // resumes after a signal
        }
    } catch (const std::exception& error) {
        // The loop has been left by now, so no table is polled again even if the handler returns.
        m_OnFatalError(error);
    }
    SPDLOG_LOGGER_CALL(m_Logger, spdlog::level::debug, "Exit the main thread of FPGAMonitor");
}

void FPGAMonitor::pollLutMonitors()
{
    for (const std::unique_ptr<LutMonitor>& lutMonitor : m_LutMonitors) {
        // Passes the flag itself, not its value, so a check that is retrying its snapshot sees a
        // stop set later.
        lutMonitor->checkForChanges(m_Stop);
    }
}

}  // namespace Orv::Utils
