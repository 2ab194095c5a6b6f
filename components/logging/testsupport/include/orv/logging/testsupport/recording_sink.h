#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <spdlog/details/log_msg.h>
#include <spdlog/sinks/base_sink.h>

namespace Orv::Testing {

struct LogLine {
    spdlog::level::level_enum level;
    std::string text;
    std::thread::id thread;
    std::string logger;
};

// Keeps every line written through it, with its level, logger and the thread
// that logged it, as spdlog's own tests read a test sink. Loggers over it are
// synchronous, so a line is recorded before the logging call returns; a tap,
// when given, sees each line at that moment too, so that a test can put log
// lines in one order with its other observations.
class RecordingSink : public spdlog::sinks::base_sink<std::mutex> {
public:
    using Tap = std::function<void(const LogLine& line)>;

    RecordingSink() = default;
    explicit RecordingSink(Tap tap);

    std::vector<LogLine> lines();
    std::size_t count(spdlog::level::level_enum level, const std::string& text);
    // The logger that wrote the first line of that text; empty when none did.
    std::string loggerOf(const std::string& text);
    // "level: text" of the lines logged by one thread, in order.
    std::vector<std::string> linesOf(std::thread::id thread);

protected:
    void sink_it_(const spdlog::details::log_msg& message) override;
    void flush_() override {}

private:
    Tap m_Tap;
    std::vector<LogLine> m_Lines;  // guarded by the base's mutex_
};

}  // namespace Orv::Testing
