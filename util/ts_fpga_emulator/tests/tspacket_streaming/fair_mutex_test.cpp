#include "tspacket_streaming/fair_mutex.h"

#include <atomic>
#include <cstdint>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Orv::Utils::FairMutex;

TEST(FairMutexTest, ACancelledWaitGivesUpAndLeavesTheMutexToTheOthers)
{
    FairMutex mutex(std::chrono::milliseconds(1));
    mutex.lock();
    std::atomic<bool> cancel{false};
    std::future<bool> cancelled = std::async(std::launch::async, [&] { return mutex.lock(cancel); });
    std::future<void> waiting = std::async(std::launch::async, [&] { mutex.lock(); });
    cancel = true;
    EXPECT_FALSE(cancelled.get());
    mutex.unlock();
    waiting.get();  // the one that did not give up has it now
    mutex.unlock();
    EXPECT_TRUE(mutex.lock(cancel)) << "a free mutex is taken whatever the flag says";
    mutex.unlock();
}

// A thread that takes the mutex again right after every unlock, as a stream
// thread does per packet, cannot keep a waiter out.
TEST(FairMutexTest, AThreadTakingItAgainAndAgainDoesNotStarveAWaiter)
{
    FairMutex mutex(std::chrono::milliseconds(1));
    std::atomic<bool> done{false};
    std::thread taker([&] {
        while (!done) {
            std::lock_guard<FairMutex> lock(mutex);
        }
    });
    for (int round = 0; round < 100; ++round) {
        std::lock_guard<FairMutex> lock(mutex);
    }
    done = true;
    taker.join();
}

// Many threads, some of them giving up now and then: whoever holds it holds
// it alone.
TEST(FairMutexTest, HoldersExcludeEachOther)
{
    constexpr int Threads = 8;
    constexpr int Rounds = 2000;
    FairMutex mutex(std::chrono::milliseconds(1));
    std::atomic<bool> cancel{false};
    const std::atomic<bool> never{false};
    uint64_t inside = 0;
    uint64_t entered = 0;
    std::atomic<uint64_t> gaveUp{0};
    std::vector<std::thread> threads;
    for (int thread = 0; thread < Threads; ++thread) {
        threads.emplace_back([&, thread] {
            for (int round = 0; round < Rounds; ++round) {
                if (thread == 0 && round % 100 == 0) {
                    cancel = !cancel;
                }
                if (!mutex.lock(thread % 2 == 0 ? cancel : never)) {
                    ++gaveUp;
                    continue;
                }
                EXPECT_EQ(++inside, 1u);
                ++entered;
                --inside;
                mutex.unlock();
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(entered + gaveUp, uint64_t{Threads} * Rounds);
}

}  // namespace
