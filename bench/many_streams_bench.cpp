#include "many_streams_bench.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>

#include "orv/tools/ts_generator.h"

#include "bench_files.h"
#include "emulator_process.h"
#include "latency_series.h"
#include "monotonic_clock.h"
#include "plain_loop.h"

namespace Bench {

namespace {

using namespace std::chrono_literals;
using Orv::Tools::TsGenerator;
using Orv::Tools::TsGeneratorConfig;

constexpr uint32_t WaitingStreams = 200;
constexpr uint32_t PacedStreams = 256;
constexpr double CpuWindowSeconds = 5;
constexpr double PacedFileSeconds = 12;
// The paced streams fill their reserve first; the rate is taken in between.
constexpr double PacedWindowStartSeconds = 3;
constexpr double PacedWindowSeconds = 6;
constexpr uint32_t Trials = 3;
constexpr auto ExitDeadline = 5s;
constexpr auto SettleTime = 500ms;  // for the streams to reach their wait

// Every PID that a generated stream carries: the PAT, the PMT and the data PIDs.
std::vector<uint32_t> pidsOf(const TsGeneratorConfig& config)
{
    std::vector<uint32_t> pids = {0, config.pmtPid};
    pids.insert(pids.end(), config.pids.begin(), config.pids.end());
    return pids;
}

// Input n plays ts under TSIIDX n, every PID of it routed.
std::vector<std::string> pairsFor(uint32_t inputs, const std::string& ts)
{
    std::vector<std::string> pairs;
    for (uint32_t input = 0; input < inputs; ++input) {
        pairs.push_back(EmulatorProcess::pairOf(input, ts));
    }
    return pairs;
}

void routeAndAnnounce(EmulatorProcess& emulator, uint32_t inputs, const TsGeneratorConfig& config)
{
    uint32_t entry = 0;
    for (uint32_t input = 0; input < inputs; ++input) {
        for (const uint32_t pid : pidsOf(config)) {
            emulator.addRoute(entry++, input, pid);
        }
    }
    for (uint32_t input = 0; input < inputs; ++input) {
        emulator.addInput(input, input);
    }
    emulator.waitForLog("Detected added input TS", inputs);
}

double secondsSince(uint64_t startNs)
{
    return static_cast<double>(monotonicNs() - startNs) / 1e9;
}

// Side by side for the same time: the streams' emulator and one with the
// same tables whose inputs have no file, so that neither has a stream.
FigureRow waitingCpu(EmulatorProcess& waiting, const std::string& tarquel, const Orv::Testing::TempDirectory& dir,
                     const std::string& ts)
{
    EmulatorProcess idle(tarquel, dir.file("idle.out"), {"--file_uri_pair=udp://239.9.9.9:9 " + ts});
    routeAndAnnounce(idle, WaitingStreams, TsGeneratorConfig{});
    const double waitingStart = waiting.cpuSeconds();
    const double idleStart = idle.cpuSeconds();
    std::this_thread::sleep_for(std::chrono::duration<double>(CpuWindowSeconds));
    const double above = ((waiting.cpuSeconds() - waitingStart) - (idle.cpuSeconds() - idleStart)) / CpuWindowSeconds;
    idle.stop();
    return {"9 200 streams waiting for a FIFO's reader, " + format("%.0f s", CpuWindowSeconds),
            format("%.2f %% of one core above idle", above * 100), "the same tables without streams",
            std::string("target ≤ 2 % ") + (above <= 0.02 ? "met" : "MISSED")};
}

// All inputs cleared at once, then a new one: the monitor thread ends every
// stream of the cleared inputs before it sees the new one.
std::optional<double> clearedThenAnnounced(EmulatorProcess& emulator)
{
    for (uint32_t input = 0; input < WaitingStreams; ++input) {
        emulator.removeInput(input);
    }
    const uint64_t announced = monotonicNs();
    emulator.addInput(WaitingStreams, WaitingStreams);
    if (!emulator.waitForOutput("Detected added input TS: " + EmulatorProcess::uriOf(WaitingStreams), 1, 10s)) {
        return std::nullopt;
    }
    return static_cast<double>(monotonicNs() - announced) / 1e6;
}

// An emulator whose streams all wait for the reader of its data FIFO.
std::unique_ptr<EmulatorProcess> startWaiting(const std::string& tarquel, const Orv::Testing::TempDirectory& dir,
                                              const std::string& ts)
{
    auto emulator = std::make_unique<EmulatorProcess>(tarquel, freshFifo(dir.file("waiting.fifo")),
                                                      pairsFor(WaitingStreams + 1, ts));
    routeAndAnnounce(*emulator, WaitingStreams, TsGeneratorConfig{});
    std::this_thread::sleep_for(SettleTime);
    return emulator;
}

void waitingStreams(const std::string& tarquel, const Orv::Testing::TempDirectory& dir, std::vector<FigureRow>& rows)
{
    const std::string ts = dir.file("waiting.ts");
    TsGenerator(TsGeneratorConfig{}).writeFile(ts, 1000);
    rows.push_back(waitingCpu(*startWaiting(tarquel, dir, ts), tarquel, dir, ts));
    LatencySeries exits(Trials, 100);
    while (exits.open()) {
        const EmulatorProcess::Ending ending = startWaiting(tarquel, dir, ts)->terminate(ExitDeadline);
        exits.takeExit(ending.milliseconds, ending.exitCode, ExitDeadline);
    }
    rows.push_back(exits.row("9 200 streams waiting for a FIFO's reader, SIGTERM to exit", ""));
    LatencySeries cleared(Trials, 50);
    while (cleared.open()) {
        cleared.take(clearedThenAnnounced(*startWaiting(tarquel, dir, ts)), 10s);
    }
    rows.push_back(
        cleared.row("9 the same, inputs cleared from the table, then a new input announced, to its log line", ""));
}

double filesRate(const TsGeneratorConfig& config)
{
    return PacedStreams * static_cast<double>(config.bitRate) / (188 * 8);
}

// The most that one write() per record lets any writer deliver into a file of
// this directory now: the plain loop alone, the best of three rounds.
double plainLoopRate(const std::string& plainWriter, const Orv::Testing::TempDirectory& dir)
{
    const std::string ts = dir.file("plain.ts");
    const uint64_t records = TsGenerator::packetsForSize(100 * 1000 * 1000);
    TsGenerator(TsGeneratorConfig{}).writeFile(ts, records);
    double best = 0;
    for (uint32_t round = 0; round < 3; ++round) {
        best = std::max(best, plainFileRate(plainWriter, ts, dir.file("plain.out"), records, 0));
    }
    ::unlink(ts.c_str());
    return best;
}

FigureRow plainLoopRow(double plain, const TsGeneratorConfig& config)
{
    return {"9 the plain write() loop alone into a regular file beside theirs, best of 3",
            format("%.0f records/s", plain), format("the files' rate %.0f records/s", filesRate(config)),
            format("ratio %.3f: the most one write() per record allows here", plain / filesRate(config))};
}

// Records that reached the file over the window, against what the files'
// PCRs ask of all streams together in that time, and against the plain loop.
FigureRow pacedDelivery(const std::string& output, const TsGeneratorConfig& config, uint64_t announcedNs, double plain)
{
    const auto size = [&] { return static_cast<double>(fileSize(output)); };
    std::this_thread::sleep_for(std::chrono::duration<double>(PacedWindowStartSeconds - secondsSince(announcedNs)));
    const double startBytes = size();
    const uint64_t startNs = monotonicNs();
    std::this_thread::sleep_for(std::chrono::duration<double>(PacedWindowSeconds));
    const double delivered = (size() - startBytes) / 192 / secondsSince(startNs);
    const double ratio = delivered / filesRate(config);
    return {"9 256 streams paced by PCR at 4 Mbit/s into a regular file", format("%.0f records/s delivered", delivered),
            format("the files' rate %.0f records/s", filesRate(config)),
            format("ratio %.3f (target ≥ 0.95) ", ratio) + (ratio >= 0.95 ? "met" : "MISSED") +
                format("; %.3f of the plain loop", delivered / plain)};
}

void pacedStreams(const std::string& tarquel, const std::string& plainWriter, const Orv::Testing::TempDirectory& dir,
                  std::vector<FigureRow>& rows)
{
    const TsGeneratorConfig config;
    const double plain = plainLoopRate(plainWriter, dir);
    rows.push_back(plainLoopRow(plain, config));
    const std::string ts = dir.file("paced.ts");
    TsGenerator(config).writeFile(ts, TsGenerator::packetsForDuration(PacedFileSeconds, config.bitRate));
    std::vector<std::string> args = pairsFor(PacedStreams, ts);
    args.insert(args.begin(), "-m");
    const std::string output = dir.file("paced.out");
    LatencySeries exits(Trials, 200);
    for (uint32_t trial = 0; exits.open(); ++trial) {
        ::unlink(output.c_str());
        EmulatorProcess emulator(tarquel, output, args);
        const uint64_t announced = monotonicNs();
        routeAndAnnounce(emulator, PacedStreams, config);
        if (trial == 0) {
            rows.push_back(pacedDelivery(output, config, announced, plain));
        } else {
            std::this_thread::sleep_for(std::chrono::duration<double>(PacedWindowStartSeconds));
        }
        const EmulatorProcess::Ending ending = emulator.terminate(ExitDeadline);
        exits.takeExit(ending.milliseconds, ending.exitCode, ExitDeadline);
    }
    rows.push_back(exits.row("9 the same, SIGTERM while they play to the exit", ""));
}

}  // namespace

void manyStreams(const std::string& tarquel, const std::string& plainWriter, const Orv::Testing::TempDirectory& dir,
                 std::vector<FigureRow>& rows)
{
    waitingStreams(tarquel, dir, rows);
    pacedStreams(tarquel, plainWriter, dir, rows);
}

}  // namespace Bench
