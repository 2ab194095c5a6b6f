#include "route_toggle_bench.h"

#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <thread>

#include "orv/testsupport/temp_directory.h"
#include "orv/testsupport/wait_until.h"
#include "orv/tools/pktio_record_check.h"
#include "orv/tools/ts_generator.h"

#include "emulator_process.h"
#include "record_reader.h"

namespace Bench {

namespace {

using namespace std::chrono_literals;

constexpr uint32_t Flips = 200;
constexpr uint32_t Tsiidx = 1;
constexpr uint32_t Pid = 0x100;
constexpr uint32_t RouteEntry = 0;
constexpr uint64_t FileBytes = 100 * 1000 * 1000;  // more than 200 flips take at maximum rate, as a rule
constexpr auto StartDeadline = 5s;
constexpr auto QuietSpell = 500ms;  // no record of the PID for that long: the playout is over

// All packets but the tables' carry the PID, so most of the file is routed.
std::string writeFile(const Orv::Testing::TempDirectory& dir)
{
    Orv::Tools::TsGeneratorConfig config;
    config.pcrPid = Pid;
    config.pids = {Pid};
    const std::string path = dir.file("toggled.ts");
    Orv::Tools::TsGenerator(config).writeFile(path, Orv::Tools::TsGenerator::packetsForSize(FileBytes));
    return path;
}

// Until the count of the PID stops growing, or has come in full.
void waitForTheEnd(const RecordReader& reader, uint64_t routed)
{
    uint64_t seen = reader.countOf(Tsiidx, Pid);
    while (seen < routed) {
        std::this_thread::sleep_for(QuietSpell);
        const uint64_t now = reader.countOf(Tsiidx, Pid);
        if (now == seen) {
            return;
        }
        seen = now;
    }
}

}  // namespace

void routeTogglesUnderPlayout(const std::string& tarquel, const Orv::Testing::TempDirectory& dir,
                              std::vector<FigureRow>& rows)
{
    const std::string ts = writeFile(dir);
    const uint64_t routed = Orv::Tools::PktioRecordCheck::routedPackets(ts, {Pid}).size();
    const std::string fifo = dir.file("toggle.fifo");
    RecordReader reader(fifo, 0);  // counted by PID, not timed one by one
    reader.start();
    EmulatorProcess emulator(tarquel, fifo, {EmulatorProcess::pairOf(0, ts)});
    emulator.addRoute(RouteEntry, Tsiidx, Pid);
    emulator.addInput(0, Tsiidx);
    if (!Orv::Testing::waitUntil([&] { return reader.countOf(Tsiidx, Pid) > 0; }, StartDeadline)) {
        throw std::runtime_error("the toggled input sent no record within the start deadline");
    }
    emulator.waitForLog(
        "Detected added CPU route of PID " + std::to_string(Pid) + " from TSIIDX " + std::to_string(Tsiidx) + "\n", 1);
    uint32_t flipsWhilePlaying = 0;
    const uint32_t flips = emulator.toggleOutputRoute(RouteEntry, Tsiidx, Pid, Flips, [&](uint32_t done) {
        if (reader.countOf(Tsiidx, Pid) < routed) {
            flipsWhilePlaying = done;
        }
    });
    waitForTheEnd(reader, routed);
    emulator.stop();
    const uint64_t lost = routed - reader.countOf(Tsiidx, Pid);
    rows.push_back({"7 max rate, records lost of a PID whose OUT_ROUTE toggles " + std::to_string(Flips) + " times",
                    format("%.0f of %.0f", static_cast<double>(lost), static_cast<double>(routed)),
                    "target 0; " + std::to_string(flipsWhilePlaying) + " of " + std::to_string(flips) +
                        " flips seen during the playout",
                    lost == 0 && flips == Flips && flipsWhilePlaying == Flips ? "met" : "MISSED"});
}

}  // namespace Bench
