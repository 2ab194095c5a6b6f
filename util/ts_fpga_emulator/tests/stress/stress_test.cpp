/*
 * Drives the stress tests from two sides: a background thread repeats a table-changing step, while
 * helpers watch the emulator through its exit status, its log and its entries in /proc. The writer
 * runs from startWriter() until stopWriter(), which TearDown() also calls. The checks on the exit
 * line and route events read the whole standard output captured so far.
 */
#include "stress_test.h"

#include <filesystem>
#include <optional>
#include <regex>
#include <system_error>

#include <gmock/gmock.h>

#include "orv/testsupport/child_process.h"
#include "orv/testsupport/wait_until.h"

namespace {

#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr bool Sanitized = true;
#elif defined(__has_feature)
// Clang reports sanitizers through __has_feature, GCC through the macros tested above.
constexpr bool Sanitized = __has_feature(thread_sanitizer) || __has_feature(address_sanitizer);
#else
constexpr bool Sanitized = false;
#endif

constexpr int SanitizerSlowdown = 5;
constexpr const char* ExitLine = "Application exit has been signaled...";

}  // namespace

std::chrono::milliseconds StressTest::deadline(std::chrono::milliseconds plain)
{
    return Sanitized ? plain * SanitizerSlowdown : plain;
}

// Needs the previous writer joined first: assigning to a std::thread that is still joinable
// terminates the program.
void StressTest::startWriter(std::function<void()> step)
{
    m_StopWriter = false;
    m_Writer = std::thread([this, step = std::move(step)] {
        while (!m_StopWriter) {
            step();
        }
    });
}

// The flag is read between steps, so a step under way finishes first. Without a writer, or on a
// second call, there is nothing to join.
void StressTest::stopWriter()
{
    m_StopWriter = true;
    if (m_Writer.joinable()) {
        m_Writer.join();
    }
}

void StressTest::TearDown()
{
    stopWriter();  // before the fixture's tables and process go
}

void StressTest::expectOrderlyEndAfter(int signum, std::chrono::milliseconds timeout)
{
    m_Tarquel.signal(signum);
    const std::optional<int> status = m_Tarquel.waitForExit(timeout);
    ASSERT_TRUE(status.has_value()) << "tarquel still ran " << timeout.count() << " ms after the signal";
    EXPECT_EQ(Orv::Testing::exitCodeOf(*status), 0) << m_Tarquel.standardError();
    const std::string log = m_Tarquel.standardOutput();
    // Equal positions mean one line or none, as both searches then give npos.
    EXPECT_EQ(log.find(ExitLine), log.rfind(ExitLine)) << "more than one exit line";
}

bool StressTest::loggedExit() const
{
    return m_Tarquel.standardOutput().find(ExitLine) != std::string::npos;
}

void StressTest::expectExitLineLast() const
{
    const std::string log = m_Tarquel.standardOutput();
    // Skips the final newline to find the one before the last line: "a\nb\n" has size 4, the
    // search starts at 2 and finds 1.
    const size_t lastLine = log.rfind('\n', log.size() < 2 ? 0 : log.size() - 2);
    EXPECT_THAT(log.substr(lastLine == std::string::npos ? 0 : lastLine),
                ::testing::EndsWith(std::string("] [info] ") + ExitLine + "\n"));
}

bool StressTest::waitForOpenFile(const std::string& path, std::chrono::milliseconds timeout) const
{
    const std::string descriptors = "/proc/" + std::to_string(m_Tarquel.pid()) + "/fd";
    const auto isOpen = [&] {
        std::error_code error;
        // Descriptors may close during the scan; with an error code, a failure ends the loop or
        // gives an empty path instead of throwing.
        for (std::filesystem::directory_iterator fd(descriptors, error); fd != std::filesystem::directory_iterator();
             fd.increment(error)) {
            if (std::filesystem::read_symlink(fd->path(), error) == path) {
                return true;
            }
        }
        return false;
    };
    return Orv::Testing::waitUntil(isOpen, timeout);
}

std::map<std::pair<uint32_t, uint32_t>, std::vector<bool>> StressTest::routeEventsInLog() const
{
    static const std::regex line("Detected (added|removed) CPU route of PID ([0-9]+) from TSIIDX ([0-9]+)");
    std::map<std::pair<uint32_t, uint32_t>, std::vector<bool>> events;
    const std::string log = m_Tarquel.standardOutput();
    for (std::sregex_iterator match(log.begin(), log.end(), line); match != std::sregex_iterator(); ++match) {
        // The key is TSIIDX, then PID, the reverse of their order in the log line.
        const auto key = std::make_pair(static_cast<uint32_t>(std::stoul((*match)[3])),
                                        static_cast<uint32_t>(std::stoul((*match)[2])));
        events[key].push_back((*match)[1] == "added");
    }
    return events;
}
