#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "orv/tools/child_process.h"
#include "orv/userspace_drivers/testsupport/temp_device.h"

namespace Bench {

// The real tarquel on temporary device files of its own, driven through its
// two watched tables as the FPGA would, with what /proc says of its CPU time
// and memory. The destructor kills and reaps a process that still runs.
//
// Input n is IP input table entry n with the address 239.2.0.n and the UDP
// port 1000 + n. Every failure is a std::runtime_error naming the step.
class EmulatorProcess {
public:
    enum class Start {
        AwaitPolling,  // the constructor returns once the monitor thread polls, or throws
        Immediate,     // the constructor returns at once; see waitUntilPolling
    };

    // How a SIGTERM ended: the time from the signal to the end of the process
    // and its exit code (-1 for a death by signal), or no time when it still
    // ran at the deadline and was killed.
    struct Ending {
        std::optional<double> milliseconds;
        int exitCode = -1;
    };

    // Starts tarquel with dataPath as its packet-I/O data device, then args.
    // A tarquel that opens its data device in the set-up stays there, short of
    // polling, while a FIFO has no reader; one that opens it later polls all
    // the same. Either works with a reader that opened the FIFO first.
    EmulatorProcess(const std::string& binary, const std::string& dataPath, const std::vector<std::string>& args,
                    Start start = Start::AwaitPolling);

    EmulatorProcess(const EmulatorProcess&) = delete;
    EmulatorProcess& operator=(const EmulatorProcess&) = delete;

    static std::string uriOf(uint32_t input);
    // The command-line pair that plays path for input.
    static std::string pairOf(uint32_t input, const std::string& path);

    void addInput(uint32_t input, uint32_t tsiidx);
    void removeInput(uint32_t input);
    void addRoute(uint32_t entry, uint32_t tsiidx, uint32_t pid);
    void removeRoute(uint32_t entry);

    // Waits until the log holds text at least count times; throws
    // std::runtime_error when it does not within 30 s.
    void waitForLog(const std::string& text, size_t count) const;
    // The same, false at the deadline.
    bool awaitLog(const std::string& text, size_t count, std::chrono::milliseconds timeout) const;

    // User and system time of the whole process so far.
    double cpuSeconds() const;
    // The peak resident set size so far.
    long peakRssKiB() const;

    // False when the process ended, or its monitor thread does not poll
    // by the deadline.
    bool waitUntilPolling(std::chrono::milliseconds timeout);

    // SIGTERM, then the end, timed; a process that outlives the deadline is
    // killed. Throws std::system_error when the end cannot be watched.
    Ending terminate(std::chrono::milliseconds timeout);
    // SIGTERM, then the orderly end with status 0.
    void stop();

private:
    size_t countInLog(const std::string& text) const;
    bool polling();

    Orv::Drivers::TestSupport::TempDevice m_Tsio;
    Orv::Drivers::TestSupport::TempDevice m_Router;
    std::unique_ptr<Orv::Tools::ChildProcess> m_Process;
};

}  // namespace Bench
