#pragma once

#include <functional>
#include <string>

namespace Orv::Log {

// The header's file name, "::" and the qualified class name, taken from the
// header path and the pretty name of a lambda in the class body.
inline std::string composeLoggerName(const std::string& headerPath, const std::string& lambdaName)
{
    std::string name = headerPath.substr(headerPath.find_last_of('/') + 1);
    if (!lambdaName.empty()) {
        name += "::" + lambdaName;
    }
    return name.substr(0, name.find("::<lambda()>"));
}

}  // namespace Orv::Log

// Declares _ORVELMACRO_loggerName in a class body; the class's constructor
// fetches its logger with getLogsystem()->getLogger(_ORVELMACRO_loggerName()).
#define ORVEL_DECLARE_LOGGER_NAME                                                                                      \
    std::function<std::string()> _ORVELMACRO_loggerName = []() {                                                       \
        return ::Orv::Log::composeLoggerName(__FILE__, __PRETTY_FUNCTION__);                                           \
    }
