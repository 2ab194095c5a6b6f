#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <spdlog/async.h>
#include <spdlog/async_logger.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include "orv/logging/logsystem.h"

namespace Orv::Log {

// Asynchronous loggers that share one standard-output sink and spdlog's single
// worker thread. Each construction installs a new thread pool: loggers handed
// out before it stop writing, while their names get new loggers on the new pool.
class StdoutLogger : public ILogsystem {
public:
    explicit StdoutLogger(spdlog::level::level_enum defaultLevel)
        : m_DefaultLevel(defaultLevel)
    {
        dropRegisteredLoggers();
        spdlog::init_thread_pool(QueueSize, WorkerThreads);
        m_Sinks.push_back(std::make_shared<spdlog::sinks::stdout_sink_mt>());
        for (const spdlog::sink_ptr& sink : m_Sinks) {
            sink->set_pattern("[%T.%e] [%l] %v");
        }
    }

    StdoutLogger(const StdoutLogger&) = delete;
    StdoutLogger& operator=(const StdoutLogger&) = delete;

    std::shared_ptr<spdlog::logger> getLogger(const std::string& name) override
    {
        return getLogger(name, m_DefaultLevel);
    }

    std::shared_ptr<spdlog::logger> getLogger(std::string name, spdlog::level::level_enum level) override
    {
        // Look-up and registration are one step: a second thread asking for the
        // same new name must get the logger, not spdlog's "already exists".
        std::lock_guard<std::mutex> lock(m_RegistryMutex);
        if (std::shared_ptr<spdlog::logger> existing = spdlog::get(name)) {
            return existing;
        }
        // A full queue overwrites its oldest message: logging never blocks the caller.
        auto logger = std::make_shared<spdlog::async_logger>(std::move(name), m_Sinks.begin(), m_Sinks.end(),
                                                             spdlog::thread_pool(),
                                                             spdlog::async_overflow_policy::overrun_oldest);
        spdlog::register_logger(logger);
        logger->set_level(level);
        return logger;
    }

    void shutdown() override { spdlog::shutdown(); }

private:
    // A logger holds only a weak reference to the pool it was made on and
    // refuses every message once that pool is replaced; a message without
    // format arguments even throws at the caller. So the names must not keep
    // resolving to such loggers. spdlog's own default logger stays.
    static void dropRegisteredLoggers()
    {
        std::vector<std::string> names;
        spdlog::apply_all([&names](const std::shared_ptr<spdlog::logger>& logger) { names.push_back(logger->name()); });
        const std::shared_ptr<spdlog::logger> defaultLogger = spdlog::default_logger();
        for (const std::string& name : names) {
            if (!defaultLogger || name != defaultLogger->name()) {
                spdlog::drop(name);
            }
        }
    }

    static constexpr std::size_t QueueSize = 8192;
    static constexpr std::size_t WorkerThreads = 1;

    spdlog::level::level_enum m_DefaultLevel;
    std::vector<spdlog::sink_ptr> m_Sinks;
    std::mutex m_RegistryMutex;
};

}  // namespace Orv::Log
