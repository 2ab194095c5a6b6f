#pragma once

#include <chrono>

#include <sys/types.h>

namespace Orv::Testing {

// Threads of a process (this one by default), 0 once it has gone.
int threadCount(pid_t pid = 0);

// Whether the tarquel of that process id can be driven: its set-up is over,
// which starts the monitor thread last, so that what is written into the
// tables next comes as a change while it watches; and its main thread sleeps
// in its wait for the exit signal, since a signal that comes before ends
// it without its exit line. The thread count allows for the thread that
// ThreadSanitizer adds when this is built with it, as tarquel then is.
// Where the main thread's system call cannot be read for want of ptrace
// access, a main thread asleep stands in for that wait.
bool tarquelReady(pid_t pid);

// Polls tarquelReady until it holds, the process ends (has gone or is a
// zombie) or the deadline passes; returns the answer that ended the wait.
bool waitUntilTarquelReady(pid_t pid, std::chrono::milliseconds timeout = std::chrono::seconds(10));

}  // namespace Orv::Testing
