#pragma once

#include <atomic>
#include <functional>
#include <thread>

#include <signal.h>

namespace Orv::Utils {

// Carries SIGINT and SIGTERM out of asynchronous signal context, where taking
// a mutex or writing a stream could block for good the very thread that was
// interrupted. The constructor blocks both signals in the calling thread, so
// every thread started afterwards inherits the mask, and waits for them with
// sigwait() on a thread of its own, which calls the handler once per signal
// taken. Construct it in main before any other thread exists.
//
// The destructor ends and joins that thread, so it never keeps the process
// alive. The two signals stay blocked: one that arrives during the rest of the
// process exit waits, unhandled, instead of killing it.
class SignalListener {
public:
    // handler runs on the listener's thread, one signal at a time.
    explicit SignalListener(std::function<void(int)> handler);
    ~SignalListener();

    SignalListener(const SignalListener&) = delete;
    SignalListener& operator=(const SignalListener&) = delete;

private:
    void listenThread();

    std::function<void(int)> m_Handler;
    sigset_t m_Signals{};
    std::atomic<bool> m_Stop{false};
    std::thread m_Thread;
};

}  // namespace Orv::Utils
