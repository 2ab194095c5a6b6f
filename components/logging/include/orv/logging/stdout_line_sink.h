#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include <spdlog/formatter.h>
#include <spdlog/sinks/sink.h>

namespace Orv::Log {

// The log's standard output: each line is formatted and handed whole to
// write(2) on descriptor 1, with no stdio buffer or lock in between, so
// nothing but the log worker itself ever waits for a standard output that
// does not take its lines. Counts what it could not write, so that the end
// of the program can say how much of the log was lost.
//
// log() and flush() run on spdlog's worker; the other operations on any
// thread, and none of them waits for a write.
class StdoutLineSink : public spdlog::sinks::sink {
public:
    StdoutLineSink();

    StdoutLineSink(const StdoutLineSink&) = delete;
    StdoutLineSink& operator=(const StdoutLineSink&) = delete;

    void log(const spdlog::details::log_msg& msg) override;
    // Every line is written as it comes, so there is nothing to flush: a
    // flush only marks that the worker got past everything queued before it.
    void flush() override;
    void set_pattern(const std::string& pattern) override;
    void set_formatter(std::unique_ptr<spdlog::formatter> formatter) override;

    std::uint64_t flushes() const;
    // Until more than seen flushes have come or the deadline has passed;
    // true in the first case.
    bool waitForFlushAfter(std::uint64_t seen, std::chrono::steady_clock::time_point deadline);
    // From now on every line is dropped without a write. The line being
    // written, if any, is finished.
    void stopWriting();
    // Lines refused by standard output or dropped after stopWriting, and the
    // line whose write has not returned yet.
    std::size_t unwrittenLines() const;

private:
    mutable std::mutex m_Mutex;
    std::condition_variable m_FlushCondition;
    std::unique_ptr<spdlog::formatter> m_Formatter;
    std::uint64_t m_Flushes = 0;
    std::size_t m_Dropped = 0;
    bool m_Writing = false;
    bool m_Stopped = false;
};

}  // namespace Orv::Log
