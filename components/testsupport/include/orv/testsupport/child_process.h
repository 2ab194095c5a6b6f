#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

#include "orv/testsupport/temp_directory.h"

namespace Orv::Testing {

// Where a ChildProcess's standard streams go in place of the usual: standard
// input on /dev/null, standard output and error captured.
struct ChildStreams {
    // One of descriptors 0 to 2 that the program starts without, or -1.
    int closed = -1;
    // Opened write-only as standard output, a FIFO say, unless empty; the
    // captured standard output is then empty.
    std::string standardOutput;
    // The same for standard error.
    std::string standardError = {};
};

// A program started for a test, with its standard output and error captured
// in temporary files. It starts with default signal actions and nothing
// blocked, whatever the test process has set. The destructor kills and reaps
// it if it still runs, so a failing test leaves no process behind.
class ChildProcess {
public:
    // Throws Orv::CppUtil::IOError when the program cannot be started.
    explicit ChildProcess(const std::vector<std::string>& argv, const ChildStreams& streams = ChildStreams{});
    ~ChildProcess();

    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return m_Pid; }
    void signal(int signum) const;

    // The raw wait status once the program has ended, or nothing when it still
    // runs at the deadline.
    std::optional<int> waitForExit(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    bool running();

    std::string standardOutput() const;
    std::string standardError() const;

private:
    void reap(bool block);

    TempDirectory m_OutputDirectory;
    std::string m_StdoutPath;
    std::string m_StderrPath;
    pid_t m_Pid = -1;
    std::optional<int> m_Status;
};

// The exit status of a wait status, or -1 when the program did not exit normally.
int exitCodeOf(int waitStatus);

}  // namespace Orv::Testing
