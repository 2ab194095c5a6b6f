#pragma once

#include <chrono>
#include <thread>

namespace Orv::Testing {

// Polls condition until it holds or the deadline passes; returns the last
// answer. The deadline is generous on purpose: it bounds a hung test, it does
// not measure speed.
template <typename Condition>
bool waitUntil(Condition condition, std::chrono::milliseconds timeout = std::chrono::seconds(10))
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return condition();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace Orv::Testing
