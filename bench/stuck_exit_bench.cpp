#include "stuck_exit_bench.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <stdexcept>

#include "orv/tools/ts_generator.h"

#include "bench_files.h"
#include "emulator_process.h"
#include "latency_series.h"
#include "record_reader.h"

namespace Bench {

namespace {

using namespace std::chrono_literals;

constexpr uint32_t Trials = 5;
constexpr double TargetMs = 100;
constexpr auto ExitDeadline = 5s;
constexpr auto StepDeadline = 5s;  // for a step that every tarquel takes
// For a step that only a tarquel that does not wait in the state takes: it
// waits in it all the same once the step is done, or never takes it.
constexpr auto SettleDeadline = 1s;
constexpr uint32_t Tsiidx = 1;
constexpr uint32_t RoutedPid = 0x100;  // the generator's PCR PID, the PID of the first packet
constexpr uint64_t StallRecords = 1000;
constexpr uint64_t PlayedPackets = 20000;  // more than the stall and a full FIFO

void announceAndRoute(EmulatorProcess& emulator)
{
    emulator.addRoute(0, Tsiidx, RoutedPid);
    emulator.addInput(0, Tsiidx);
}

void require(bool done, const std::string& step)
{
    if (!done) {
        throw std::runtime_error("tarquel did not " + step + " within the deadline");
    }
}

// A tarquel that opens the data device in its set-up never polls here.
EmulatorProcess::Ending dataFifoWithoutReader(const std::string& tarquel, const Orv::Testing::TempDirectory& dir,
                                              const std::string& ts)
{
    EmulatorProcess emulator(tarquel, freshFifo(dir.file("unread.fifo")), {EmulatorProcess::pairOf(0, ts)},
                             EmulatorProcess::Start::Immediate);
    if (emulator.waitUntilReady(SettleDeadline)) {
        announceAndRoute(emulator);
        emulator.waitForOutput("Detected added CPU route", 1, SettleDeadline);
    }
    return emulator.terminate(ExitDeadline);
}

// A tarquel that opens the TS file as the input comes stays in that open,
// and sees no route after it.
EmulatorProcess::Ending tsFifoWithoutWriter(const std::string& tarquel, const Orv::Testing::TempDirectory& dir)
{
    const std::string ts = freshFifo(dir.file("unwritten.ts"));
    EmulatorProcess emulator(tarquel, dir.file("unwritten.out"), {EmulatorProcess::pairOf(0, ts)});
    emulator.addInput(0, Tsiidx);
    require(emulator.waitForOutput("Detected added input TS", 1, StepDeadline), "see the input");
    emulator.addRoute(0, Tsiidx, RoutedPid);
    emulator.waitForOutput("Detected added CPU route", 1, SettleDeadline);
    return emulator.terminate(ExitDeadline);
}

// At maximum rate the FIFO is full moments after the reader stops.
EmulatorProcess::Ending stalledReader(const std::string& tarquel, const Orv::Testing::TempDirectory& dir,
                                      const std::string& ts)
{
    RecordReader reader(dir.file("stalled.fifo"), StallRecords);
    reader.stallAfter(StallRecords);
    reader.start();
    EmulatorProcess emulator(tarquel, dir.file("stalled.fifo"), {EmulatorProcess::pairOf(0, ts)});
    announceAndRoute(emulator);
    require(reader.waitForRecords(StallRecords, StepDeadline), "send the records before the stall");
    require(reader.waitUntilFull(StepDeadline), "fill the FIFO");
    return emulator.terminate(ExitDeadline);
}

FigureRow exitSeries(const std::string& state, const std::function<EmulatorProcess::Ending()>& trial)
{
    LatencySeries series(Trials, TargetMs);
    while (series.open()) {
        const EmulatorProcess::Ending ending = trial();
        series.takeExit(ending.milliseconds, ending.exitCode, ExitDeadline);
    }
    return series.row("8 SIGTERM to exit, " + state + ", " + std::to_string(Trials) + " trials", "");
}

}  // namespace

void exitFromFifoWaits(const std::string& tarquel, const Orv::Testing::TempDirectory& dir, std::vector<FigureRow>& rows)
{
    const std::string ts = dir.file("fifo-waits.ts");
    Orv::Tools::TsGenerator(Orv::Tools::TsGeneratorConfig{}).writeFile(ts, PlayedPackets);
    rows.push_back(
        exitSeries("data device a FIFO without a reader", [&] { return dataFifoWithoutReader(tarquel, dir, ts); }));
    rows.push_back(exitSeries("TS file a FIFO without a writer, its input announced and routed",
                              [&] { return tsFifoWithoutWriter(tarquel, dir); }));
    rows.push_back(exitSeries("data FIFO whose reader stopped reading mid-stream",
                              [&] { return stalledReader(tarquel, dir, ts); }));
}

}  // namespace Bench
