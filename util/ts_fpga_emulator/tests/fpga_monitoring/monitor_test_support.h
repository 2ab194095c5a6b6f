#pragma once

#include <atomic>
#include <exception>
#include <string>

#include <gtest/gtest.h>

#include "orv/logging/testsupport/recording_logsystem.h"

#include "journal.h"

namespace Orv::Testing {

// The stop flag of a table check that nothing stops.
inline const std::atomic<bool> NeverStop{false};

// The fatal-error handler of an FPGAMonitor whose checks must not fail.
inline void unexpectedFatalError(const std::exception& error)
{
    ADD_FAILURE() << "a table check failed: " << error.what();
}

// Every log line, and every logger asked for as "logger <name>", goes into
// the journal in call order with what else the test records there.
inline void journalTheLog(Journal& journal)
{
    Orv::Testing::installRecordingLogsystem([&journal](const Orv::Testing::LogLine& line) { journal.add(line.text); },
                                            [&journal](const std::string& name) { journal.add("logger " + name); });
}

}  // namespace Orv::Testing
