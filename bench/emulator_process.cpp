/*
 * Starts tarquel through its base class, waits for its log, reads its /proc entries and times its
 * end. By default the constructor returns only once the process is ready. The /proc readings need
 * a process that still runs, so they must come before terminate or stop. stop is terminate with a
 * fixed deadline, and turns anything but an exit with status 0 into an exception.
 */
#include "emulator_process.h"

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "monotonic_clock.h"

namespace Bench {

namespace {

constexpr auto Deadline = std::chrono::seconds(30);

std::string procFile(pid_t pid, const std::string& name)
{
    return "/proc/" + std::to_string(pid) + "/" + name;
}

// A descriptor that becomes readable when the process ends, so that the end
// is seen the moment it comes rather than at the next look.
class ProcessEndWatch {
public:
    // The system call itself: the C library's wrapper lacks C linkage in
    // this Debian's headers.
    explicit ProcessEndWatch(pid_t pid)
        : m_Fd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)))
    {
        if (m_Fd == -1) {
            throw std::system_error(errno, std::generic_category(), "pidfd_open");
        }
    }
    ~ProcessEndWatch() { ::close(m_Fd); }
    ProcessEndWatch(const ProcessEndWatch&) = delete;
    ProcessEndWatch& operator=(const ProcessEndWatch&) = delete;

    bool waitForEnd(std::chrono::milliseconds timeout) const
    {
        pollfd ended{m_Fd, POLLIN, 0};
        // Fixed once, so that a signal interrupting poll does not extend the wait: after 10 s of a
        // 30 s timeout, the next call gets the remaining 20 s.
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        int ready = 0;
        do {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            // Clamped to 0 because poll takes a negative timeout as waiting without limit.
            ready = ::poll(&ended, 1, static_cast<int>(std::max<int64_t>(left.count(), 0)));
        } while (ready == -1 && errno == EINTR);
        // A poll error other than EINTR counts as not ended, just like a timeout.
        return ready > 0;
    }

private:
    int m_Fd;
};

}  // namespace

EmulatorProcess::EmulatorProcess(const std::string& binary, const std::string& dataPath,
                                 const std::vector<std::string>& args, Start start)
    : TarquelProcess(binary)
{
    TarquelProcess::start(dataPath, args);
    if (start == Start::AwaitReady && !waitUntilReady(Deadline)) {
        throw std::runtime_error("tarquel did not start: " + standardError());
    }
}

void EmulatorProcess::waitForLog(const std::string& text, size_t count) const
{
    if (!waitForOutput(text, count, Deadline)) {
        throw std::runtime_error("tarquel never logged \"" + text + "\" " + std::to_string(count) + " times");
    }
}

double EmulatorProcess::cpuSeconds() const
{
    std::ifstream stat(procFile(pid(), "stat"));
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The command name may hold blanks; the fields after it start with the
    // state, field 3, so utime and stime (14 and 15) are the 12th and 13th.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string skipped;
    for (int field = 3; field < 14; ++field) {
        fields >> skipped;
    }
    unsigned long long userTicks = 0;
    unsigned long long systemTicks = 0;
    fields >> userTicks >> systemTicks;
    // Converts clock ticks to seconds: 250 ticks at 100 per second are 2.5 s.
    return static_cast<double>(userTicks + systemTicks) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

long EmulatorProcess::peakRssKiB() const
{
    std::ifstream status(procFile(pid(), "status"));
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) {
            // stol skips the blanks before the number and stops at the unit after it.
            return std::stol(line.substr(6));
        }
    }
    throw std::runtime_error("no VmHWM for tarquel");
}

EmulatorProcess::Ending EmulatorProcess::terminate(std::chrono::milliseconds timeout)
{
    // Opened before the signal, so that its set-up is not part of the measured time.
    const ProcessEndWatch watch(pid());
    const uint64_t signalled = monotonicNs();
    signal(SIGTERM);
    const bool ended = watch.waitForEnd(timeout);
    // Read before waitForExit, which keeps the collecting of the exit status out of the time.
    const uint64_t end = monotonicNs();
    if (!ended) {
        signal(SIGKILL);
    }
    const std::optional<int> status = waitForExit(Deadline);
    // A killed process yields no time and exit code -1, even though its status was collected.
    if (!ended || !status) {
        return {};
    }
    return {static_cast<double>(end - signalled) / 1e6, Orv::Testing::exitCodeOf(*status)};
}

void EmulatorProcess::stop()
{
    const Ending ending = terminate(Deadline);
    if (!ending.milliseconds || ending.exitCode != 0) {
        throw std::runtime_error("tarquel did not end in order: " + standardError());
    }
}

}  // namespace Bench
