/*
 * Each name gets one cached logger, and all of them write to the same sink, so a test that
 * installs this system reads everything through the sink it gets back.
 */
#include "orv/logging/testsupport/recording_logsystem.h"

#include <utility>

namespace Orv::Testing {

RecordingLogsystem::RecordingLogsystem(std::shared_ptr<RecordingSink> sink, LoggerTap loggerTap)
    : m_Sink(std::move(sink))
    , m_LoggerTap(std::move(loggerTap))
{
}

std::shared_ptr<spdlog::logger> RecordingLogsystem::getLogger(const std::string& name)
{
    return getLogger(name, spdlog::level::trace);
}

std::shared_ptr<spdlog::logger> RecordingLogsystem::getLogger(std::string name, spdlog::level::level_enum level)
{
    // Called before m_Mutex is taken and for repeat requests too, so threads can run the tap
    // concurrently.
    if (m_LoggerTap) {
        m_LoggerTap(name);
    }
    std::lock_guard<std::mutex> lock(m_Mutex);
    std::shared_ptr<spdlog::logger>& logger = m_Loggers[name];
    // The level counts only when the logger is created: after getLogger("a") a request for "a" at
    // warn returns the same logger, still at trace.
    if (!logger) {
        logger = std::make_shared<spdlog::logger>(name, m_Sink);
        logger->set_level(level);
    }
    return logger;
}

std::shared_ptr<RecordingSink> installRecordingLogsystem(RecordingSink::Tap tap,
                                                         RecordingLogsystem::LoggerTap loggerTap)
{
    auto sink = std::make_shared<RecordingSink>(std::move(tap));
    Orv::Log::setLogsystem(std::make_unique<RecordingLogsystem>(sink, std::move(loggerTap)));
    return sink;
}

}  // namespace Orv::Testing
