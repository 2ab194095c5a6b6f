#pragma once

#include <memory>
#include <string>

#include <spdlog/common.h>
#include <spdlog/logger.h>

namespace Orv::Log {

// The process-wide source of named loggers. Implementations must allow
// getLogger from any thread.
class ILogsystem {
public:
    virtual ~ILogsystem() = default;

    // The logger of that name, at the log system's default level.
    virtual std::shared_ptr<spdlog::logger> getLogger(const std::string& name) = 0;
    // The logger of that name; level applies only when the logger is made now.
    virtual std::shared_ptr<spdlog::logger> getLogger(std::string name, spdlog::level::level_enum level) = 0;
    // Ends logging for the whole process.
    virtual void shutdown() = 0;
};

// Replaces the process-wide log system; an empty pointer removes it.
void setLogsystem(std::unique_ptr<ILogsystem> logsystem);

// The current log system. When none is set, installs a standard-output one at
// level info and warns about it once. The copy keeps the object alive.
std::shared_ptr<ILogsystem> getLogsystem();

}  // namespace Orv::Log
