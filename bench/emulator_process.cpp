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

#include "orv/tools/test_support.h"
#include "orv/userspace_drivers/drivers/vek/ts/ipinentry.h"
#include "orv/userspace_drivers/drivers/vek/ts/pidlutentry.h"
#include "orv/userspace_drivers/drivers/vek/vek_platform.h"

#include "monotonic_clock.h"

namespace Bench {

namespace {

namespace Vek = Orv::Drivers::Vek;

// Main thread, signal listener, log worker and the monitor thread, which the
// set-up starts last, after the data device has been opened.
constexpr size_t ReadyThreads = 4;
constexpr auto Deadline = std::chrono::seconds(30);

std::string procFile(pid_t pid, const std::string& name)
{
    return "/proc/" + std::to_string(pid) + "/" + name;
}

size_t threadCount(pid_t pid)
{
    std::ifstream status(procFile(pid, "status"));
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("Threads:", 0) == 0) {
            return std::stoul(line.substr(8));
        }
    }
    return 0;
}

std::string inputIp(uint32_t input)
{
    return "239.2.0." + std::to_string(input);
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
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        int ready = 0;
        do {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                    std::chrono::steady_clock::now());
            ready = ::poll(&ended, 1, static_cast<int>(std::max<int64_t>(left.count(), 0)));
        } while (ready == -1 && errno == EINTR);
        return ready > 0;
    }

private:
    int m_Fd;
};

}  // namespace

EmulatorProcess::EmulatorProcess(const std::string& binary, const std::string& dataPath,
                                 const std::vector<std::string>& args, Start start)
    : m_Tsio(Vek::getTsioDeviceMemSize())
    , m_Router(Vek::getRouterDeviceMemSize())
{
    std::vector<std::string> argv = {binary, "-t", m_Tsio.path(), "-r", m_Router.path(), "-P", dataPath};
    argv.insert(argv.end(), args.begin(), args.end());
    m_Process = std::make_unique<Orv::Tools::ChildProcess>(argv);
    if (start == Start::AwaitPolling && !waitUntilPolling(Deadline)) {
        throw std::runtime_error("tarquel did not start: " + m_Process->standardError());
    }
}

std::string EmulatorProcess::uriOf(uint32_t input)
{
    return "udp://" + inputIp(input) + ":" + std::to_string(1000 + input);
}

std::string EmulatorProcess::pairOf(uint32_t input, const std::string& path)
{
    return "--file_uri_pair=" + uriOf(input) + " " + path;
}

void EmulatorProcess::addInput(uint32_t input, uint32_t tsiidx)
{
    m_Tsio.writeIpLutEntry(input, Vek::IpInEntry(tsiidx, inputIp(input), 1000 + input));
}

void EmulatorProcess::removeInput(uint32_t input)
{
    m_Tsio.writeIpLutEntry(input, Vek::IpInEntry());
}

void EmulatorProcess::addRoute(uint32_t entry, uint32_t tsiidx, uint32_t pid)
{
    m_Router.writePidLutEntry(entry, Vek::PidLutEntry(tsiidx, pid, 1, false, true));
}

void EmulatorProcess::removeRoute(uint32_t entry)
{
    m_Router.writePidLutEntry(entry, Vek::PidLutEntry());
}

size_t EmulatorProcess::countInLog(const std::string& text) const
{
    const std::string log = m_Process->standardOutput();
    size_t count = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size())) {
        ++count;
    }
    return count;
}

bool EmulatorProcess::awaitLog(const std::string& text, size_t count, std::chrono::milliseconds timeout) const
{
    return Orv::Tools::waitUntil([&] { return countInLog(text) >= count; }, timeout);
}

void EmulatorProcess::waitForLog(const std::string& text, size_t count) const
{
    if (!awaitLog(text, count, Deadline)) {
        throw std::runtime_error("tarquel never logged \"" + text + "\" " + std::to_string(count) + " times");
    }
}

double EmulatorProcess::cpuSeconds() const
{
    std::ifstream stat(procFile(m_Process->pid(), "stat"));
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
    return static_cast<double>(userTicks + systemTicks) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

long EmulatorProcess::peakRssKiB() const
{
    std::ifstream status(procFile(m_Process->pid(), "status"));
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    throw std::runtime_error("no VmHWM for tarquel");
}

bool EmulatorProcess::polling()
{
    return m_Process->running() && threadCount(m_Process->pid()) >= ReadyThreads;
}

bool EmulatorProcess::waitUntilPolling(std::chrono::milliseconds timeout)
{
    Orv::Tools::waitUntil([&] { return polling() || !m_Process->running(); }, timeout);
    return polling();
}

EmulatorProcess::Ending EmulatorProcess::terminate(std::chrono::milliseconds timeout)
{
    const ProcessEndWatch watch(m_Process->pid());
    const uint64_t signalled = monotonicNs();
    m_Process->signal(SIGTERM);
    const bool ended = watch.waitForEnd(timeout);
    const uint64_t end = monotonicNs();
    if (!ended) {
        m_Process->signal(SIGKILL);
    }
    const std::optional<int> status = m_Process->waitForExit(Deadline);
    if (!ended || !status) {
        return {};
    }
    return {static_cast<double>(end - signalled) / 1e6, Orv::Tools::exitCodeOf(*status)};
}

void EmulatorProcess::stop()
{
    const Ending ending = terminate(Deadline);
    if (!ending.milliseconds || ending.exitCode != 0) {
        throw std::runtime_error("tarquel did not end in order: " + m_Process->standardError());
    }
}

}  // namespace Bench
