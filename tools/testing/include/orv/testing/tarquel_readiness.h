#pragma once

#include <chrono>

#include <sys/types.h>

namespace Orv::Testing {

// Threads of a process (this one by default), 0 once it has gone.
int threadCount(pid_t pid = 0);

// Whether the tarquel of that process id can be driven and stopped: its set-up
// is over, which starts the monitor thread last, and its main thread sleeps
// in its wait for the exit signal. A signal ends tarquel in order as soon as
// main has blocked it for its signal thread, but one that comes before that
// wait ends it without its exit line. The wait is recognised as a futex call
// by either of the numbers that call has on 32-bit architectures with 64-bit
// time, such as arm. The thread count allows for the thread that
// ThreadSanitizer adds when this is built with it, as tarquel then is. Where
// the main thread's system call cannot be read for want of ptrace access,
// the end of the set-up stands in for that wait.
bool tarquelReady(pid_t pid);

// Polls tarquelReady until it holds, the process ends (has gone or is a
// zombie) or the deadline passes; returns the answer that ended the wait.
bool waitUntilTarquelReady(pid_t pid, std::chrono::milliseconds timeout = std::chrono::seconds(10));

}  // namespace Orv::Testing
