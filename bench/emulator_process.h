#pragma once

#include <cstdint>
#include <memory>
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
    // Starts tarquel with dataPath as its packet-I/O data device, then args,
    // and returns once its monitor thread polls. A FIFO data device needs its
    // reader first: the open for writing waits for one.
    EmulatorProcess(const std::string& binary, const std::string& dataPath, const std::vector<std::string>& args);

    EmulatorProcess(const EmulatorProcess&) = delete;
    EmulatorProcess& operator=(const EmulatorProcess&) = delete;

    static std::string uriOf(uint32_t input);
    // The command-line pair that plays path for input.
    static std::string pairOf(uint32_t input, const std::string& path);

    void addInput(uint32_t input, uint32_t tsiidx);
    void removeInput(uint32_t input);
    void addRoute(uint32_t entry, uint32_t tsiidx, uint32_t pid);
    void removeRoute(uint32_t entry);

    // Waits until the log holds text at least count times.
    void waitForLog(const std::string& text, size_t count) const;

    // User and system time of the whole process so far.
    double cpuSeconds() const;
    // The peak resident set size so far.
    long peakRssKiB() const;

    // SIGTERM, then the orderly end with status 0.
    void stop();

private:
    size_t countInLog(const std::string& text) const;

    Orv::Drivers::TestSupport::TempDevice m_Tsio;
    Orv::Drivers::TestSupport::TempDevice m_Router;
    std::unique_ptr<Orv::Tools::ChildProcess> m_Process;
};

}  // namespace Bench
