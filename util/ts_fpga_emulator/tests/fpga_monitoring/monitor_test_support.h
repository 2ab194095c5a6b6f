#pragma once

#include <atomic>
#include <exception>

#include <gtest/gtest.h>

namespace Orv::Utils::Testing {

// The stop flag of a table check that nothing stops.
inline const std::atomic<bool> NeverStop{false};

// The fatal-error handler of an FPGAMonitor whose checks must not fail.
inline void unexpectedFatalError(const std::exception& error)
{
    ADD_FAILURE() << "a table check failed: " << error.what();
}

}  // namespace Orv::Utils::Testing
