/*
 * Formats a log line under the mutex but writes it with the mutex released. A write that blocks
 * therefore holds up the worker alone, while other threads can still read the counts, wait for a
 * flush or stop the output. m_Writing marks the line in between, and m_Stopped turns later lines
 * into counted drops.
 */
#include "orv/logging/stdout_line_sink.h"

#include <unistd.h>

#include <string_view>

#include <spdlog/pattern_formatter.h>

#include "orv/logging/write_whole.h"

namespace Orv::Log {

StdoutLineSink::StdoutLineSink()
    : m_Formatter(std::make_unique<spdlog::pattern_formatter>())
{
}

void StdoutLineSink::log(const spdlog::details::log_msg& msg)
{
    spdlog::memory_buf_t line;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (m_Stopped) {
            ++m_Dropped;
            return;
        }
        m_Formatter->format(msg, line);
        // Set in the same locked section as the check of m_Stopped, so unwrittenLines counts this
        // line until its write has returned.
        m_Writing = true;
    }
    // Blocks while standard output takes nothing: the drain at the end of the
    // program bounds what that costs.
    const bool written =
        writeWhole(STDOUT_FILENO, std::string_view(line.data(), line.size()), WaitForRoomAsLongAsItTakes);
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Writing = false;
    if (!written) {
        ++m_Dropped;
    }
}

void StdoutLineSink::flush()
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        ++m_Flushes;
    }
    m_FlushCondition.notify_all();
}

void StdoutLineSink::set_pattern(const std::string& pattern)
{
    set_formatter(std::make_unique<spdlog::pattern_formatter>(pattern));
}

void StdoutLineSink::set_formatter(std::unique_ptr<spdlog::formatter> formatter)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Formatter = std::move(formatter);
}

std::uint64_t StdoutLineSink::flushes() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Flushes;
}

bool StdoutLineSink::waitForFlushAfter(std::uint64_t seen, std::chrono::steady_clock::time_point deadline)
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    // The predicate is tested before the first wait, so a flush that came earlier than this call
    // is not missed.
    return m_FlushCondition.wait_until(lock, deadline, [&] { return m_Flushes > seen; });
}

void StdoutLineSink::stopWriting()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Stopped = true;
}

std::size_t StdoutLineSink::unwrittenLines() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Dropped + (m_Writing ? 1 : 0);
}

}  // namespace Orv::Log
