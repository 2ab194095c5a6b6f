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
// worker thread. Construct it once per process: each construction installs a
// new thread pool, and loggers made on an earlier pool stop writing.
class StdoutLogger : public ILogsystem {
public:
    explicit StdoutLogger(spdlog::level::level_enum defaultLevel)
        : m_DefaultLevel(defaultLevel)
    {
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
    static constexpr std::size_t QueueSize = 8192;
    static constexpr std::size_t WorkerThreads = 1;

    spdlog::level::level_enum m_DefaultLevel;
    std::vector<spdlog::sink_ptr> m_Sinks;
    std::mutex m_RegistryMutex;
};

}  // namespace Orv::Log
