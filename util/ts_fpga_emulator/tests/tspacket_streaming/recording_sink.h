#pragma once

#include <algorithm>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <spdlog/details/log_msg.h>
#include <spdlog/sinks/base_sink.h>

namespace Orv::Utils::Test {

struct LogLine {
    spdlog::level::level_enum level;
    std::string text;
    std::thread::id thread;
    std::string logger;
};

// Keeps every line written through it, with the thread that logged it.
// Loggers over it are synchronous, so a line is recorded before the logging
// call returns.
class RecordingSink : public spdlog::sinks::base_sink<std::mutex> {
public:
    std::vector<LogLine> lines()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return m_Lines;
    }

    size_t count(spdlog::level::level_enum level, const std::string& text)
    {
        const std::vector<LogLine> all = lines();
        return static_cast<size_t>(std::count_if(all.begin(), all.end(), [&](const LogLine& line) {
            return line.level == level && line.text == text;
        }));
    }

    // The logger that wrote the first line of that text; empty when none did.
    std::string loggerOf(const std::string& text)
    {
        for (const LogLine& line : lines()) {
            if (line.text == text) {
                return line.logger;
            }
        }
        return {};
    }

    // "level: text" of the lines logged by one thread, in order.
    std::vector<std::string> linesOf(std::thread::id thread)
    {
        std::vector<std::string> texts;
        for (const LogLine& line : lines()) {
            if (line.thread == thread) {
                const spdlog::string_view_t level = spdlog::level::to_string_view(line.level);
                texts.push_back(std::string(level.data(), level.size()) + ": " + line.text);
            }
        }
        return texts;
    }

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override
    {
        m_Lines.push_back(LogLine{msg.level, std::string(msg.payload.data(), msg.payload.size()),
                                  std::this_thread::get_id(),
                                  std::string(msg.logger_name.data(), msg.logger_name.size())});
    }
    void flush_() override {}

private:
    std::vector<LogLine> m_Lines;
};

}  // namespace Orv::Utils::Test
