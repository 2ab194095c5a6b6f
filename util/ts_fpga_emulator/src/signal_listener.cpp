#include "signal_listener.h"

#include <pthread.h>

namespace Orv::Utils {

SignalListener::SignalListener(std::function<void(int)> handler)
    : m_Handler(std::move(handler))
{
    sigemptyset(&m_Signals);
    sigaddset(&m_Signals, SIGINT);
    sigaddset(&m_Signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &m_Signals, nullptr);
    m_Thread = std::thread(&SignalListener::listenThread, this);  // last: the thread sees a complete object
}

SignalListener::~SignalListener()
{
    m_Stop = true;
    // A signal sent to the thread alone wakes its sigwait(); the stop flag
    // tells it apart from one a user sent.
    pthread_kill(m_Thread.native_handle(), SIGTERM);
    m_Thread.join();
}

void SignalListener::listenThread()
{
    while (true) {
        int signum = 0;
        if (sigwait(&m_Signals, &signum) != 0 || m_Stop) {
            return;
        }
        m_Handler(signum);
    }
}

}  // namespace Orv::Utils
