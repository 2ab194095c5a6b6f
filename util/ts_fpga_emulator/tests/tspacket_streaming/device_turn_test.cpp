#include "tspacket_streaming/device_turn.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tspacket_streaming/stop_signal.h"

namespace {

using Orv::Utils::DeviceTurn;
using Orv::Utils::StopSignal;

bool readyWithin10s(std::future<bool>& result)
{
    return result.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
}

// Whoever holds the turn holds it alone, however the turns change hands:
// runs that end by their length, by release, and waits given up.
TEST(DeviceTurnTest, HoldersExcludeEachOther)
{
    constexpr int Threads = 8;
    constexpr int Rounds = 2000;
    DeviceTurn turn(5);
    std::atomic<int> inside{0};
    std::atomic<uint64_t> records{0};
    std::vector<std::thread> threads;
    for (int thread = 0; thread < Threads; ++thread) {
        threads.emplace_back([&, thread] {
            StopSignal self;
            for (int round = 0; round < Rounds; ++round) {
                ASSERT_TRUE(turn.take(self));
                EXPECT_EQ(++inside, 1);
                ++records;
                --inside;
                turn.recordWritten(self);  // may hand the turn on: nothing after it is inside
                if (round % (thread + 3) == 0) {
                    turn.release(self);
                }
            }
            turn.release(self);
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(records, uint64_t{Threads} * Rounds);
}

// A writer that never waits for anything else keeps its turn from record to
// record, but not past its run once another waits, and then not again before
// that one has had its turn.
TEST(DeviceTurnTest, AWriterThatNeverPausesCannotKeepAWaiterOut)
{
    DeviceTurn turn(3);
    std::atomic<bool> done{false};
    std::atomic<uint64_t> written{0};
    StopSignal writer;
    std::thread busy([&] {
        while (!done) {
            if (turn.take(writer)) {
                ++written;
                turn.recordWritten(writer);
            }
        }
        turn.release(writer);
    });
    while (written == 0) {
        std::this_thread::yield();
    }
    StopSignal waiter;
    ASSERT_TRUE(turn.take(waiter));
    const uint64_t whileHeld = written;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(written, whileHeld) << "the writer wrote while another held the turn";
    done = true;
    turn.release(waiter);
    busy.join();
}

// A waiter whose stream stops leaves its wait at once without the turn; the
// turn goes to the waiter behind it.
TEST(DeviceTurnTest, AStoppedWaiterLeavesAndTheTurnGoesToTheNextOne)
{
    DeviceTurn turn(100);
    StopSignal holder;
    ASSERT_TRUE(turn.take(holder));
    StopSignal stopped;
    StopSignal patient;
    std::future<bool> leaving = std::async(std::launch::async, [&] { return turn.take(stopped); });
    std::future<bool> staying = std::async(std::launch::async, [&] { return turn.take(patient); });
    stopped.request();
    turn.interrupt();
    ASSERT_TRUE(readyWithin10s(leaving));
    EXPECT_FALSE(leaving.get());
    turn.release(holder);
    ASSERT_TRUE(readyWithin10s(staying));
    EXPECT_TRUE(staying.get());
    turn.release(patient);
}

// A stop is no reason to refuse a free turn: the caller decides what to do
// with it.
TEST(DeviceTurnTest, AFreeTurnIsTakenWhateverTheStop)
{
    DeviceTurn turn(1);
    StopSignal stopped;
    stopped.request();
    EXPECT_TRUE(turn.take(stopped));
    turn.release(stopped);
}

}  // namespace
