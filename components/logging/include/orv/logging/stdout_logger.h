#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <spdlog/async.h>
#include <spdlog/async_logger.h>
#include <spdlog/spdlog.h>

#include "orv/logging/logsystem.h"
#include "orv/logging/stdout_line_sink.h"

namespace Orv::Log {

// Asynchronous loggers that share one standard-output sink and spdlog's single
// worker thread. Each construction installs a new thread pool: loggers handed
// out before it stop writing, while their names get new loggers on the new pool.
class StdoutLogger : public ILogsystem {
public:
    // What drain() left behind.
    struct DrainResult {
        // The worker got through everything queued before the drain, so
        // spdlog can stop it. When false it is stuck in a write to standard
        // output, and joining it (as spdlog does at process exit) would hang:
        // the process must end without static destruction.
        bool complete;
        // Log lines that standard output did not take, during the drain or
        // before.
        std::size_t droppedLines;
    };

    explicit StdoutLogger(spdlog::level::level_enum defaultLevel)
        : m_DefaultLevel(defaultLevel)
        , m_Sink(std::make_shared<StdoutLineSink>())
    {
        dropRegisteredLoggers();
        spdlog::init_thread_pool(QueueSize, WorkerThreads);
        m_Sink->set_pattern("[%T.%e] [%l] %v");
        m_MarkerLogger = makeLogger("drain marker");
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
        auto logger = makeLogger(std::move(name));
        spdlog::register_logger(logger);
        logger->set_level(level);
        return logger;
    }

    void shutdown() override { spdlog::shutdown(); }

    // Lets the worker write what is queued, for at most bound whatever
    // standard output does: a reader that takes nothing, or one that takes a
    // line a second, must not hold up the end of the program. What is still
    // queued at three quarters of the bound is dropped unwritten. For the end of
    // the program, once nothing logs any more; on a standard output that
    // takes its lines every queued line is written.
    DrainResult drain(std::chrono::milliseconds bound)
    {
        const auto start = std::chrono::steady_clock::now();
        const std::uint64_t seen = m_Sink->flushes();
        // The worker takes the queue in order: once it has handled this
        // flush, every line queued before has been handled too.
        m_MarkerLogger->flush();
        // The last quarter lets a worker that is not stuck drop the rest.
        bool complete = m_Sink->waitForFlushAfter(seen, start + bound * 3 / 4);
        if (!complete) {
            // The rest goes at once, unless the worker is stuck in a write.
            m_Sink->stopWriting();
            complete = m_Sink->waitForFlushAfter(seen, start + bound);
        }
        // A full queue overwrites its oldest lines.
        std::size_t dropped = m_Sink->unwrittenLines() + spdlog::thread_pool()->overrun_counter();
        if (!complete) {
            // A stuck worker takes nothing more from the queue, which holds
            // the marker besides the lines.
            const std::size_t queued = spdlog::thread_pool()->queue_size();
            dropped += queued > 0 ? queued - 1 : 0;
        }
        return DrainResult{complete, dropped};
    }

private:
    // A full queue overwrites its oldest message: logging never blocks the caller.
    std::shared_ptr<spdlog::async_logger> makeLogger(std::string name)
    {
        return std::make_shared<spdlog::async_logger>(std::move(name), m_Sink, spdlog::thread_pool(),
                                                      spdlog::async_overflow_policy::overrun_oldest);
    }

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
    std::shared_ptr<StdoutLineSink> m_Sink;
    // Unregistered: only drain() uses it, to put a flush behind the queue.
    std::shared_ptr<spdlog::async_logger> m_MarkerLogger;
    std::mutex m_RegistryMutex;
};

}  // namespace Orv::Log
