/*
 * Keeps the process-wide log system behind one mutex, so that concurrent first calls of
 * getLogsystem install a single fallback and warn once.
 */
#include "orv/logging/logsystem.h"

#include <mutex>

#include "orv/logging/stdout_logger.h"

namespace Orv::Log {

namespace {

std::shared_ptr<ILogsystem> g_logsystem;
std::mutex g_logsystemMutex;

}  // namespace

void setLogsystem(std::unique_ptr<ILogsystem> logsystem)
{
    std::lock_guard<std::mutex> lock(g_logsystemMutex);
    g_logsystem = std::move(logsystem);
}

std::shared_ptr<ILogsystem> getLogsystem()
{
    std::lock_guard<std::mutex> lock(g_logsystemMutex);
    if (!g_logsystem) {
        g_logsystem = std::make_shared<StdoutLogger>(spdlog::level::info);
        // Uses the new object directly: calling getLogsystem here would lock the non-recursive
        // mutex twice.
        g_logsystem->getLogger("Logsystem")->warn("No logsystem initialized. Falling back to stdout.");
    }
    return g_logsystem;
}

}  // namespace Orv::Log
