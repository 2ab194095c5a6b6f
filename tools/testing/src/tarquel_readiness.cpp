#include "orv/testing/tarquel_readiness.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "orv/testsupport/wait_until.h"

namespace Orv::Testing {

namespace {

// ThreadSanitizer runs a thread of its own in every process it watches.
#if defined(__SANITIZE_THREAD__)
constexpr int SanitizerThreads = 1;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr int SanitizerThreads = 1;
#else
constexpr int SanitizerThreads = 0;
#endif
#else
constexpr int SanitizerThreads = 0;
#endif

// Main thread, signal listener, log worker and, once set up, the monitor thread.
constexpr int ReadyThreads = 4 + SanitizerThreads;

std::string procPath(pid_t pid, const std::string& name)
{
    return "/proc/" + (pid == 0 ? std::string("self") : std::to_string(pid)) + "/" + name;
}

// The state letter of a process's stat file; 'X' when it has gone.
char stateIn(const std::string& statPath)
{
    std::ifstream stat(statPath);
    std::string text;
    std::getline(stat, text);
    // The command name in parentheses may hold anything; the state follows it.
    const size_t nameEnd = text.rfind(')');
    if (nameEnd == std::string::npos || nameEnd + 2 >= text.size()) {
        return 'X';
    }
    return text[nameEnd + 2];
}

// The futex call has two numbers where time has grown to 64 bits on a 32-bit
// architecture (arm among them): which one the C library waits through
// depends on the oldest kernel it was built for.
bool isFutexCall(long number)
{
#ifdef SYS_futex
    if (number == SYS_futex) {
        return true;
    }
#endif
#ifdef SYS_futex_time64
    if (number == SYS_futex_time64) {
        return true;
    }
#endif
    return false;
}

// The syscall file reads "running", or the number of the system call the
// thread sleeps in followed by its arguments in hexadecimal; a process that
// has gone has no file. The exit wait is a condition-variable wait without a
// timeout: futex(address, FUTEX_WAIT_BITSET..., value, NULL, ...). A mutex, or
// ThreadSanitizer waiting in pthread_create for the monitor thread to start,
// sleeps in a futex too, but with FUTEX_WAIT. Reading the file takes ptrace
// access, which a restricted kernel (Yama) does not give to a process that is
// not an ancestor: then the answer is unknown.
std::optional<bool> mainThreadWaitsForTheExit(pid_t pid)
{
    const std::string path = procPath(pid, "task/" + std::to_string(pid) + "/syscall");
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd == -1) {
        return (errno == EACCES || errno == EPERM) ? std::nullopt : std::optional<bool>(false);
    }
    char text[128] = {};
    const ssize_t length = ::read(fd, text, sizeof(text) - 1);
    ::close(fd);
    if (length <= 0) {
        return false;
    }
    std::istringstream fields(text);
    long number = -1;
    unsigned long address = 0;
    unsigned long operation = 0;
    unsigned long value = 0;
    unsigned long timeout = 1;
    fields >> number >> std::hex >> address >> operation >> value >> timeout;
    return static_cast<bool>(fields) && isFutexCall(number) && (operation & FUTEX_CMD_MASK) == FUTEX_WAIT_BITSET &&
           timeout == 0;
}

// A zombie has ended too; only its parent has not reaped it yet.
bool ended(pid_t pid)
{
    const char state = stateIn(procPath(pid, "stat"));
    return state == 'Z' || state == 'X';
}

}  // namespace

int threadCount(pid_t pid)
{
    std::error_code error;
    int count = 0;
    for (std::filesystem::directory_iterator task(procPath(pid, "task"), error);
         task != std::filesystem::directory_iterator(); task.increment(error)) {
        ++count;
    }
    return count;
}

bool tarquelReady(pid_t pid)
{
    // Where the wait cannot be seen, the end of the set-up has to do: a signal
    // then ends tarquel in order all the same, only perhaps before the main
    // thread waits for it and so without the exit line.
    return threadCount(pid) >= ReadyThreads && mainThreadWaitsForTheExit(pid).value_or(true);
}

bool waitUntilTarquelReady(pid_t pid, std::chrono::milliseconds timeout)
{
    // The answer that ended the wait: a look after it may catch the main
    // thread between two of its waits, awake although it is ready.
    bool ready = false;
    Orv::Testing::waitUntil(
        [&] {
            ready = tarquelReady(pid);
            return ready || ended(pid);
        },
        timeout);
    return ready;
}

}  // namespace Orv::Testing
