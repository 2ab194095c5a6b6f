#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace Orv::Testing {

// One ordered record of what several threads did (log lines, monitor calls,
// events), so a test can check their relative order and wait for a state.
class Journal {
public:
    void add(const std::string& line)
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Lines.push_back(line);
        }
        m_Changed.notify_all();
    }

    std::vector<std::string> lines() const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Lines;
    }

    // False when the deadline passed first; the deadline only guards against a
    // hang, it measures nothing.
    bool waitFor(const std::function<bool(const std::vector<std::string>&)>& condition) const
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        return m_Changed.wait_for(lock, std::chrono::seconds(10), [&] { return condition(m_Lines); });
    }

    bool waitForCount(const std::string& line, std::size_t count) const
    {
        return waitFor([&](const std::vector<std::string>& lines) { return countOf(lines, line) >= count; });
    }

    static std::size_t countOf(const std::vector<std::string>& lines, const std::string& line)
    {
        std::size_t count = 0;
        for (const std::string& candidate : lines) {
            count += candidate == line ? 1 : 0;
        }
        return count;
    }

private:
    mutable std::mutex m_Mutex;
    mutable std::condition_variable m_Changed;
    std::vector<std::string> m_Lines;
};

}  // namespace Orv::Testing
