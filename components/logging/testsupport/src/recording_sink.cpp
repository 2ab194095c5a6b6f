/*
 * Logged messages are copied into a list under the base's mutex, and the queries search a snapshot
 * from lines(), so they hold no lock while comparing.
 */
#include "orv/logging/testsupport/recording_sink.h"

#include <algorithm>
#include <utility>

namespace Orv::Testing {

RecordingSink::RecordingSink(Tap tap)
    : m_Tap(std::move(tap))
{
}

std::vector<LogLine> RecordingSink::lines()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return m_Lines;
}

std::size_t RecordingSink::count(spdlog::level::level_enum level, const std::string& text)
{
    const std::vector<LogLine> all = lines();
    return static_cast<std::size_t>(std::count_if(
        all.begin(), all.end(), [&](const LogLine& line) { return line.level == level && line.text == text; }));
}

std::string RecordingSink::loggerOf(const std::string& text)
{
    for (const LogLine& line : lines()) {
        if (line.text == text) {
            return line.logger;
        }
    }
    return {};
}

std::vector<std::string> RecordingSink::linesOf(std::thread::id thread)
{
    std::vector<std::string> texts;
    for (const LogLine& line : lines()) {
        if (line.thread == thread) {
            // The view carries its own length, so the text is built from both; an info line
            // "ready" becomes "info: ready".
            const spdlog::string_view_t level = spdlog::level::to_string_view(line.level);
            texts.push_back(std::string(level.data(), level.size()) + ": " + line.text);
        }
    }
    return texts;
}

// Runs under the base's mutex_.
void RecordingSink::sink_it_(const spdlog::details::log_msg& message)
{
    // The message only views its texts, so they are copied to outlive the call. The current thread
    // is the logging one only while loggers are synchronous.
    m_Lines.push_back(LogLine{message.level, std::string(message.payload.data(), message.payload.size()),
                              std::this_thread::get_id(),
                              std::string(message.logger_name.data(), message.logger_name.size())});
    // The mutex is still held: a tap must not query this sink or log to it.
    if (m_Tap) {
        m_Tap(m_Lines.back());
    }
}

}  // namespace Orv::Testing
