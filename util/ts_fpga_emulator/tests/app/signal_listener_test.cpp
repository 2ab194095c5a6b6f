// The listener's own test program blocks SIGINT and SIGTERM before anything
// else, as main does, so a signal sent to the process can only be taken by
// the listener's sigwait and never kills the test.
#include "signal_listener.h"

#include <csignal>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "orv/testsupport/wait_until.h"

#include "app_test_support.h"

namespace {

using Orv::Utils::SignalListener;

// What the handler saw, guarded for the test thread.
struct Received {
    std::mutex mutex;
    std::vector<int> signals;
    std::vector<std::thread::id> threads;

    size_t count()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return signals.size();
    }
};

TEST(SignalListenerTest, HandsEachSignalToTheHandlerOnItsOwnThread)
{
    Received received;
    const SignalListener listener([&](int signum) {
        std::lock_guard<std::mutex> lock(received.mutex);
        received.signals.push_back(signum);
        received.threads.push_back(std::this_thread::get_id());
    });
    ::kill(::getpid(), SIGTERM);
    ASSERT_TRUE(Orv::Testing::waitUntil([&] { return received.count() == 1; }));
    ::kill(::getpid(), SIGINT);
    ASSERT_TRUE(Orv::Testing::waitUntil([&] { return received.count() == 2; }));

    std::lock_guard<std::mutex> lock(received.mutex);
    EXPECT_EQ(received.signals, (std::vector<int>{SIGTERM, SIGINT}));
    EXPECT_NE(received.threads[0], std::this_thread::get_id());
    EXPECT_EQ(received.threads[0], received.threads[1]);
}

// In signal context the handler would interrupt the thread that holds the
// mutex and wait for it for good; on the listener's thread it just waits.
TEST(SignalListenerTest, HandlerMayWaitForAMutexTheInterruptedThreadHolds)
{
    std::mutex appMutex;
    Received received;
    std::unique_lock<std::mutex> held(appMutex);
    const SignalListener listener([&](int signum) {
        std::lock_guard<std::mutex> lock(appMutex);
        std::lock_guard<std::mutex> record(received.mutex);
        received.signals.push_back(signum);
    });
    ::kill(::getpid(), SIGINT);
    EXPECT_EQ(received.count(), 0U);
    held.unlock();
    EXPECT_TRUE(Orv::Testing::waitUntil([&] { return received.count() == 1; }));
}

TEST(SignalListenerTest, DestructionEndsItsThreadWithoutAnySignal)
{
    std::thread([] {}).join();  // a sanitizer starts its own thread along with the first one
    const int before = Orv::Testing::threadCount();
    {
        const SignalListener listener([](int) { FAIL() << "no signal was sent"; });
        EXPECT_EQ(Orv::Testing::threadCount(), before + 1);
    }
    EXPECT_EQ(Orv::Testing::threadCount(), before);
}

// A signal during the rest of the process exit must not kill it: it stays
// pending, blocked, with nobody to take it.
TEST(SignalListenerTest, SignalsAfterDestructionStayBlocked)
{
    {
        const SignalListener listener([](int) {});
    }
    ::kill(::getpid(), SIGTERM);
    sigset_t pending;
    sigpending(&pending);
    EXPECT_EQ(sigismember(&pending, SIGTERM), 1);

    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    int taken = 0;
    sigwait(&term, &taken);  // leave nothing pending for the next test
    EXPECT_EQ(taken, SIGTERM);
}

}  // namespace

int main(int argc, char** argv)
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
