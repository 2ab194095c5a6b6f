#pragma once

#include <memory>

#include <spdlog/logger.h>

#include "orv/logging/logger_name.h"
#include "orv/logging/logsystem.h"

namespace Orv::Testing {

// A class that logs the way every component of the program does.
class NamedComponent {
public:
    NamedComponent()
        : m_Logger(Orv::Log::getLogsystem()->getLogger(_ORVELMACRO_loggerName()))
    {
    }

    ORVEL_DECLARE_LOGGER_NAME;

    const std::shared_ptr<spdlog::logger>& logger() const { return m_Logger; }

private:
    std::shared_ptr<spdlog::logger> m_Logger;
};

}  // namespace Orv::Testing
