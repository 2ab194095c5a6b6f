#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <spdlog/logger.h>

#include "orv/logging/logsystem.h"
#include "recording_sink.h"

namespace Orv::Utils::Test {

// A log system whose loggers, at every level, write synchronously into one
// recording sink. Its loggers stay out of spdlog's registry, so tests can
// install a fresh one each time.
class RecordingLogsystem : public Orv::Log::ILogsystem {
public:
    explicit RecordingLogsystem(std::shared_ptr<RecordingSink> sink)
        : m_Sink(std::move(sink))
    {
    }

    std::shared_ptr<spdlog::logger> getLogger(const std::string& name) override
    {
        return getLogger(name, spdlog::level::trace);
    }

    std::shared_ptr<spdlog::logger> getLogger(std::string name, spdlog::level::level_enum level) override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        std::shared_ptr<spdlog::logger>& logger = m_Loggers[name];
        if (!logger) {
            logger = std::make_shared<spdlog::logger>(name, m_Sink);
            logger->set_level(level);
        }
        return logger;
    }

    void shutdown() override {}

private:
    std::shared_ptr<RecordingSink> m_Sink;
    std::mutex m_Mutex;
    std::map<std::string, std::shared_ptr<spdlog::logger>> m_Loggers;
};

// Installs a recording log system and hands out its sink.
inline std::shared_ptr<RecordingSink> installRecordingLogsystem()
{
    auto sink = std::make_shared<RecordingSink>();
    Orv::Log::setLogsystem(std::make_unique<RecordingLogsystem>(sink));
    return sink;
}

}  // namespace Orv::Utils::Test
