#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "orv/testing/tarquel_process.h"

namespace Bench {

// The real tarquel as the figures take it: an Orv::Testing::TarquelProcess
// started by the constructor, with what /proc says of its CPU time and
// memory and a timed end. Every failure is a std::runtime_error naming the
// step.
class EmulatorProcess : public Orv::Testing::TarquelProcess {
public:
    enum class Start {
        AwaitReady,  // the constructor returns once tarquel can be driven, or throws
        Immediate,   // the constructor returns at once; see waitUntilReady
    };

    // How a SIGTERM ended: the time from the signal to the end of the process
    // and its exit code (-1 for a death by signal), or no time when it still
    // ran at the deadline and was killed.
    struct Ending {
        std::optional<double> milliseconds;
        int exitCode = -1;
    };

    // Starts tarquel with dataPath as its packet-I/O data device, then args.
    // Its set-up waits for nothing outside: it reads no table (what the tables
    // hold when the monitors first look is reported as added) and opens a
    // FIFO without waiting for its reader (the first record waits for one),
    // so entries and a FIFO's reader may come before or after the start.
    EmulatorProcess(const std::string& binary, const std::string& dataPath, const std::vector<std::string>& args,
                    Start start = Start::AwaitReady);

    // Waits until the log holds text at least count times; throws
    // std::runtime_error when it does not within 30 s.
    void waitForLog(const std::string& text, size_t count) const;

    // User and system time of the whole process so far.
    double cpuSeconds() const;
    // The peak resident set size so far.
    long peakRssKiB() const;

    // SIGTERM, then the end, timed; a process that outlives the deadline is
    // killed. Throws std::system_error when the end cannot be watched.
    Ending terminate(std::chrono::milliseconds timeout);
    // SIGTERM, then the orderly end with status 0.
    void stop();
};

}  // namespace Bench
