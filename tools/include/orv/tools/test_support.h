#pragma once

// What every test of the project shares: waiting for a condition, a
// temporary directory for its files and the names of its case tables.

#include <chrono>
#include <string>
#include <thread>

#include "orv/tools/temp_directory.h"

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

// The name generator of INSTANTIATE_TEST_SUITE_P for case tables whose rows
// carry a name.
inline constexpr auto caseName = [](const auto& testCase) { return std::string(testCase.param.name); };

}  // namespace Orv::Testing
