/*
 * Starts a program with posix_spawn and follows it until it ends. Two helper objects prepare its
 * signal state and its descriptors 0 to 2, and are needed only during the spawn call. Afterwards
 * running(), waitForExit() and the destructor learn of the end through reap(), which keeps the
 * wait status in m_Status, since the system hands it out just once. Captured output is read back
 * from the files on request, so a running program shows what it has written so far.
 */
#include "orv/testsupport/child_process.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "orv/cpp_utils/errors.h"
#include "orv/testsupport/wait_until.h"

extern char** environ;

namespace Orv::Testing {

namespace {

// A file that cannot be opened reads as empty, which is the result for a stream that was closed or
// sent elsewhere.
std::string readWhole(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Default actions and an empty mask for the child: a test runner may block or
// ignore signals, and the program under test must see them as a user's shell would.
class SpawnAttributes {
public:
    SpawnAttributes()
    {
        ::posix_spawnattr_init(&m_Attributes);
        // Each set counts only with its flag, set below; without the flags the child would inherit
        // the runner's mask and ignored signals.
        sigset_t none;
        sigset_t all;
        sigemptyset(&none);
        sigfillset(&all);
        ::posix_spawnattr_setsigmask(&m_Attributes, &none);
        ::posix_spawnattr_setsigdefault(&m_Attributes, &all);
        ::posix_spawnattr_setflags(&m_Attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    ~SpawnAttributes() { ::posix_spawnattr_destroy(&m_Attributes); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    const posix_spawnattr_t* get() const { return &m_Attributes; }

private:
    posix_spawnattr_t m_Attributes{};
};

class OutputRedirection {
public:
    OutputRedirection(const std::string& stdoutPath, const std::string& stderrPath, const ChildStreams& streams)
    {
        ::posix_spawn_file_actions_init(&m_Actions);
        redirect(STDIN_FILENO, "/dev/null", O_RDONLY, streams);
        redirectOutput(STDOUT_FILENO, stdoutPath, streams.standardOutput, streams);
        redirectOutput(STDERR_FILENO, stderrPath, streams.standardError, streams);
    }
    ~OutputRedirection() { ::posix_spawn_file_actions_destroy(&m_Actions); }
    OutputRedirection(const OutputRedirection&) = delete;
    OutputRedirection& operator=(const OutputRedirection&) = delete;
    const posix_spawn_file_actions_t* get() const { return &m_Actions; }

private:
    // Into the capture file, or into the caller's own path.
    void redirectOutput(int fd, const std::string& capturePath, const std::string& ownPath, const ChildStreams& streams)
    {
        if (ownPath.empty()) {
            redirect(fd, capturePath, O_WRONLY | O_CREAT | O_TRUNC, streams);
        } else {
            // No O_CREAT: the path must already exist. Opening a FIFO this way waits until it has
            // a reader.
            redirect(fd, ownPath, O_WRONLY, streams);
        }
    }

    void redirect(int fd, const std::string& path, int flags, const ChildStreams& streams)
    {
        // Closing wins over a path of the caller's. The default of -1 matches no descriptor, so
        // all three are opened.
        if (fd == streams.closed) {
            ::posix_spawn_file_actions_addclose(&m_Actions, fd);
        } else {
            ::posix_spawn_file_actions_addopen(&m_Actions, fd, path.c_str(), flags, 0600);
        }
    }

    posix_spawn_file_actions_t m_Actions{};
};

}  // namespace

// argv must hold at least the program's path. posix_spawn does not search PATH, so a bare name is
// looked up in the current directory.
ChildProcess::ChildProcess(const std::vector<std::string>& argv, const ChildStreams& streams)
    : m_StdoutPath(m_OutputDirectory.file("stdout"))
    , m_StderrPath(m_OutputDirectory.file("stderr"))
{
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    const SpawnAttributes attributes;
    const OutputRedirection redirection(m_StdoutPath, m_StderrPath, streams);
    // The error comes back as the return value, not in errno.
    const int err = ::posix_spawn(&m_Pid, args[0], redirection.get(), attributes.get(), args.data(), environ);
    if (err != 0) {
        throw Orv::CppUtil::IOError("Cannot start " + argv.front() + ": " + std::strerror(err), __FILE__, __LINE__);
    }
}

ChildProcess::~ChildProcess()
{
    // running() first reaps a program that has already ended, so the kill goes only to a process
    // whose pid is still its own.
    if (running()) {
        ::kill(m_Pid, SIGKILL);
        reap(true);
    }
}

void ChildProcess::signal(int signum) const
{
    ::kill(m_Pid, signum);
}

void ChildProcess::reap(bool block)
{
    int status = 0;
    pid_t result = 0;
    do {
        // With WNOHANG the result is 0 while the program runs, and m_Status stays empty.
        result = ::waitpid(m_Pid, &status, block ? 0 : WNOHANG);
    } while (result == -1 && errno == EINTR);
    if (result == m_Pid) {
        m_Status = status;
    }
}

bool ChildProcess::running()
{
    if (!m_Status) {
        reap(false);
    }
    return !m_Status;
}

std::optional<int> ChildProcess::waitForExit(std::chrono::milliseconds timeout)
{
    // The answer is not needed, as m_Status tells the same. A timeout leaves the program running,
    // and the caller may wait again.
    waitUntil([this] { return !running(); }, timeout);
    return m_Status;
}

std::string ChildProcess::standardOutput() const
{
    return readWhole(m_StdoutPath);
}

std::string ChildProcess::standardError() const
{
    return readWhole(m_StderrPath);
}

int exitCodeOf(int waitStatus)
{
    // A program that calls exit(2) gives 2; one killed by a signal gives -1.
    return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1;
}

}  // namespace Orv::Testing
