/*
 * Runs the tarquel binary on two temporary device files and lets a test play the hardware by
 * writing table entries into them. Inputs go to the TSIO file and routes to the router file, and
 * neither needs a process. Everything that asks about the child goes through process(), which
 * asserts that start has been called. What tarquel has noticed is learnt from its standard output
 * alone, by counting how often a text occurs in it.
 */
#include "orv/testing/tarquel_process.h"

#include <utility>

#include "orv/cpp_utils/assert_handler.h"
#include "orv/testing/tarquel_readiness.h"
#include "orv/testsupport/child_process.h"
#include "orv/testsupport/wait_until.h"
#include "orv/tools/table_entries.h"
#include "orv/userspace_drivers/drivers/vek/vek_platform.h"

namespace Orv::Testing {

namespace {

// The input number is the last part of an IPv4 address, so it has to stay within 255.
std::string inputIp(uint32_t input)
{
    return "239.1.1." + std::to_string(input);
}

uint32_t inputPort(uint32_t input)
{
    return 1000 + input;
}

}  // namespace

TarquelProcess::TarquelProcess(std::string binary)
    : m_Binary(std::move(binary))
    , m_Tsio(Orv::Drivers::Vek::getTsioDeviceMemSize())
    , m_Router(Orv::Drivers::Vek::getRouterDeviceMemSize())
{
}

std::string TarquelProcess::uriOf(uint32_t input)
{
    return "udp://" + inputIp(input) + ":" + std::to_string(inputPort(input));
}

std::string TarquelProcess::pair(const std::string& uri, const std::string& path)
{
    return "--file_uri_pair=" + uri + " " + path;
}

std::string TarquelProcess::pairOf(uint32_t input, const std::string& path)
{
    return pair(uriOf(input), path);
}

void TarquelProcess::start(const std::string& dataPath, const std::vector<std::string>& args)
{
    std::vector<std::string> argv = {m_Binary, "-t", m_Tsio.path(), "-r", m_Router.path(), "-P", dataPath};
    argv.insert(argv.end(), args.begin(), args.end());
    m_Process.reset();  // an earlier tarquel goes before the next opens the same devices
    m_Process = std::make_unique<ChildProcess>(argv, m_Streams);
}

void TarquelProcess::setStreams(const ChildStreams& streams)
{
    m_Streams = streams;
}

bool TarquelProcess::startUntilReady(const std::string& dataPath, const std::vector<std::string>& args,
                                     std::chrono::milliseconds timeout)
{
    start(dataPath, args);
    return waitUntilReady(timeout);
}

bool TarquelProcess::waitUntilReady(std::chrono::milliseconds timeout) const
{
    return waitUntilTarquelReady(pid(), timeout);
}

void TarquelProcess::addInput(uint32_t input, uint32_t tsiidx)
{
    Orv::Tools::addInput(m_Tsio, input, tsiidx, inputIp(input), inputPort(input));
}

void TarquelProcess::removeInput(uint32_t input)
{
    Orv::Tools::removeInput(m_Tsio, input);
}

void TarquelProcess::addRoute(uint32_t entry, uint32_t tsiidx, uint32_t pid, bool toOutputToo)
{
    Orv::Tools::addCpuRoute(m_Router, entry, tsiidx, pid, toOutputToo);
}

// A flip that is written before the last one has been seen could undo it
// unseen, within one poll of the tables.
uint32_t TarquelProcess::toggleOutputRoute(uint32_t entry, uint32_t tsiidx, uint32_t pid, uint32_t times,
                                           const std::function<void(uint32_t flips)>& afterEach)
{
    // The line break belongs to the text: without it, TSIIDX 1 would be found in the lines of
    // TSIIDX 12 too.
    const std::string added =
        "Detected added CPU route of PID " + std::to_string(pid) + " from TSIIDX " + std::to_string(tsiidx) + "\n";
    // The lines already there, among them the route's own addition, are the base: with 1 before,
    // the third flip waits for the 4th. If that addition were logged only after this count, it
    // would pass for the first flip.
    const size_t before = countInOutput(added);
    for (uint32_t flips = 1; flips <= times; ++flips) {
        // Odd flips turn the output on and even ones off, so an even number of times leaves the
        // route as addRoute makes it by default.
        addRoute(entry, tsiidx, pid, flips % 2 == 1);
        if (!waitForOutput(added, before + flips)) {
            // The flip that was not seen stays in the table but is left out of the result.
            return flips - 1;
        }
        if (afterEach) {
            afterEach(flips);
        }
    }
    return times;
}

void TarquelProcess::removeRoute(uint32_t entry)
{
    Orv::Tools::removeRoute(m_Router, entry);
}

pid_t TarquelProcess::pid() const
{
    return process().pid();
}

void TarquelProcess::signal(int signum) const
{
    process().signal(signum);
}

bool TarquelProcess::running()
{
    return process().running();
}

std::optional<int> TarquelProcess::waitForExit(std::chrono::milliseconds timeout)
{
    return process().waitForExit(timeout);
}

std::string TarquelProcess::standardOutput() const
{
    return process().standardOutput();
}

std::string TarquelProcess::standardError() const
{
    return process().standardError();
}

size_t TarquelProcess::countInOutput(const std::string& text) const
{
    const std::string output = standardOutput();
    size_t count = 0;
    // The search goes on behind each match, so overlapping occurrences count once.
    for (size_t at = output.find(text); at != std::string::npos; at = output.find(text, at + text.size())) {
        ++count;
    }
    return count;
}

bool TarquelProcess::waitForOutput(const std::string& text, size_t count, std::chrono::milliseconds timeout) const
{
    // The output is complete once the process has ended: a last look decides.
    Orv::Testing::waitUntil([&] { return countInOutput(text) >= count || !process().running(); }, timeout);
    // The wait counts before it asks whether the process runs, so text written between the two,
    // just before the end, is found only by this count.
    return countInOutput(text) >= count;
}

// The const methods get a child they can act on, because the constness of a unique_ptr does not
// extend to what it points to. The assertion catches a call made before the first start.
Orv::Testing::ChildProcess& TarquelProcess::process() const
{
    ORVEL_ASSERT(m_Process != nullptr);
    return *m_Process;
}

}  // namespace Orv::Testing
