#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

#include "orv/testsupport/child_process.h"
#include "orv/userspace_drivers/testsupport/temp_device.h"

namespace Orv::Testing {

// The real tarquel binary run as a child on temporary device files of the
// platform's sizes, whose two watched tables the caller drives as the FPGA
// would; for the end-to-end and stress tests and the benchmarks alike. The
// device files live as long as the object, so entries may be written before
// a start and a process may be started again on the same tables once the
// last has ended. The destructor kills and reaps a process that still runs,
// then removes the files.
//
// Input n is IP input table entry n with the address 239.1.1.n and the UDP
// port 1000 + n; the caller chooses its TSIIDX and the PID lookup table
// entries of its routes. The process calls (pid to waitForOutput) are for a
// started process only.
class TarquelProcess {
public:
    // Nothing runs yet; binary is started by start.
    explicit TarquelProcess(std::string binary);

    TarquelProcess(const TarquelProcess&) = delete;
    TarquelProcess& operator=(const TarquelProcess&) = delete;

    static std::string uriOf(uint32_t input);
    // The command-line option that plays path for uri.
    static std::string pair(const std::string& uri, const std::string& path);
    // The same for input n.
    static std::string pairOf(uint32_t input, const std::string& path);

    // Standard streams other than the usual for the starts that follow.
    void setStreams(const ChildStreams& streams);
    // tarquel -t TSIO -r ROUTER -P dataPath, then args, which may override
    // any of them. An earlier process is killed if it still runs. Throws
    // Orv::CppUtil::IOError when the binary cannot be started.
    void start(const std::string& dataPath, const std::vector<std::string>& args);
    // The same, then waitUntilReady.
    bool startUntilReady(const std::string& dataPath, const std::vector<std::string>& args,
                         std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Until the monitor thread runs and the main thread waits for the exit
    // signal (Orv::Testing::tarquelReady); false when the process ended or
    // was not ready by the deadline.
    bool waitUntilReady(std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

    void addInput(uint32_t input, uint32_t tsiidx);
    void removeInput(uint32_t input);
    // A CPU route of pid from tsiidx in PID lookup table entry entry, to the
    // FPGA's output too when toOutputToo.
    void addRoute(uint32_t entry, uint32_t tsiidx, uint32_t pid, bool toOutputToo = false);
    void removeRoute(uint32_t entry);
    // Flips the OUT_ROUTE of the CPU route addRoute put into entry, times
    // times, each time once the last flip has been logged as the route
    // removed and added again, and calls afterEach(flips so far). The route's
    // own addition must have been logged already. Returns the flips that
    // were logged before the deadline of waitForOutput.
    uint32_t toggleOutputRoute(uint32_t entry, uint32_t tsiidx, uint32_t pid, uint32_t times,
                               const std::function<void(uint32_t flips)>& afterEach = {});

    // For entries and faults of other kinds, and for the files' paths.
    Orv::Testing::TempDevice& tsio() { return m_Tsio; }
    Orv::Testing::TempDevice& router() { return m_Router; }

    pid_t pid() const;
    void signal(int signum) const;
    bool running();
    // The raw wait status once the process has ended, or nothing when it
    // still runs at the deadline.
    std::optional<int> waitForExit(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    std::string standardOutput() const;
    std::string standardError() const;
    // Until the standard output holds text count times; false when the
    // process ended without it or the deadline passed.
    bool waitForOutput(const std::string& text, size_t count = 1,
                       std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

private:
    Orv::Testing::ChildProcess& process() const;
    size_t countInOutput(const std::string& text) const;

    std::string m_Binary;
    Orv::Testing::TempDevice m_Tsio;
    Orv::Testing::TempDevice m_Router;
    ChildStreams m_Streams;
    std::unique_ptr<ChildProcess> m_Process;  // last: it ends before the files go
};

}  // namespace Orv::Testing
