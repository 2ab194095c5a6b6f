#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <spdlog/logger.h>

#include "orv/logging/logsystem.h"
#include "orv/logging/testsupport/recording_sink.h"

namespace Orv::Testing {

// A log system whose loggers, at every level, write synchronously into one
// recording sink. Its loggers stay out of spdlog's registry, so tests can
// install a fresh one each time. A tap, when given, hears of every logger
// asked for, by name.
class RecordingLogsystem : public Orv::Log::ILogsystem {
public:
    using LoggerTap = std::function<void(const std::string& name)>;

    explicit RecordingLogsystem(std::shared_ptr<RecordingSink> sink, LoggerTap loggerTap = {});

    std::shared_ptr<spdlog::logger> getLogger(const std::string& name) override;
    std::shared_ptr<spdlog::logger> getLogger(std::string name, spdlog::level::level_enum level) override;
    void shutdown() override {}

private:
    std::shared_ptr<RecordingSink> m_Sink;
    LoggerTap m_LoggerTap;
    std::mutex m_Mutex;  // guards m_Loggers
    std::map<std::string, std::shared_ptr<spdlog::logger>> m_Loggers;
};

// Installs a recording log system and hands out its sink.
std::shared_ptr<RecordingSink> installRecordingLogsystem(RecordingSink::Tap tap = {},
                                                         RecordingLogsystem::LoggerTap loggerTap = {});

}  // namespace Orv::Testing
