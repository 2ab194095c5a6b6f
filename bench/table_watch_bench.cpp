#include "table_watch_bench.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "orv/testsupport/temp_directory.h"
#include "orv/testsupport/wait_until.h"
#include "orv/tools/pktio_record_check.h"
#include "orv/tools/ts_generator.h"

#include "latency_series.h"
#include "playout_run.h"

namespace Bench {

namespace {

using Orv::Tools::TsGenerator;
using Orv::Tools::TsGeneratorConfig;
using namespace std::chrono_literals;

constexpr uint32_t Trials = 20;
constexpr uint32_t BatchPackets = 100;  // what the PCR pacing releases as one, over as many packet intervals
constexpr double TargetMarginMs = 5;
constexpr double AnnounceTargetMs = 5;
constexpr double ExitTargetMs = 50;
constexpr auto StartDeadline = 5s;
constexpr auto ExitDeadline = 5s;
constexpr uint32_t PreferredPcrIntervalMs = 20;
constexpr uint32_t SlotsPerPcrInterval = 4;  // the fewest the generator takes: PCR, PAT, PMT, one data packet
constexpr uint64_t MinPacedPackets = 20000;  // past the first release of the pacing's buffer
constexpr uint64_t MaxRateBytes = 100 * 1000 * 1000;
constexpr uint64_t AnnouncedPackets = 12000;  // enough to fill the pacing's buffer and start its release
constexpr auto MaxRatePauseWindow = 5ms;      // some poll cycles of the monitor thread

struct Pace {
    const char* name;
    uint64_t bitRate;  // of the files; the pacing's when paced
    bool paced;
    uint32_t seed;
};

double packetIntervalMs(const Pace& pace)
{
    return TsGenerator::PacketSize * 8 * 1e3 / static_cast<double>(pace.bitRate);
}

double batchMs(const Pace& pace)
{
    return pace.paced ? BatchPackets * packetIntervalMs(pace) : 0;
}

// The random points of the playout lie within one batch after the last
// trial's answer: the pacing's cycle, so that a point falls anywhere in it.
std::chrono::nanoseconds pauseWindow(const Pace& pace)
{
    if (!pace.paced) {
        return MaxRatePauseWindow;
    }
    return std::chrono::nanoseconds(static_cast<int64_t>(batchMs(pace) * 1e6));
}

// Answers come within a batch when all is well; the deadline only ends a
// trial that waits much longer than that.
std::chrono::milliseconds trialDeadline(const Pace& pace)
{
    return 1s + std::chrono::milliseconds(static_cast<int64_t>(2 * batchMs(pace)));
}

// About 20 ms, unless the bit rate cannot fit the generator's four packets
// into it.
uint32_t pcrIntervalMs(uint64_t bitRate)
{
    const uint64_t bitsPerInterval = uint64_t{SlotsPerPcrInterval} * TsGenerator::PacketSize * 8 * 1000;
    return std::max<uint32_t>(PreferredPcrIntervalMs, static_cast<uint32_t>((bitsPerInterval + bitRate - 1) / bitRate));
}

// A file at the pace's bit rate whose first data PID carries the PCR.
TsGeneratorConfig configOf(const Pace& pace, std::vector<uint32_t> pids)
{
    TsGeneratorConfig config;
    config.bitRate = pace.bitRate;
    config.pcrIntervalMs = pcrIntervalMs(pace.bitRate);
    config.pcrPid = pids.front();
    config.pmtPid = PlayoutRun::PmtPid;
    config.pids = std::move(pids);
    return config;
}

// The playing input's data PIDs: its PCR PID and one for every new route.
TsGeneratorConfig playingConfig(const Pace& pace)
{
    std::vector<uint32_t> pids = {PlayoutRun::PlayingPcrPid};
    for (uint32_t trial = 0; trial < PlayoutRun::Trials; ++trial) {
        pids.push_back(PlayoutRun::FirstNewPid + trial);
    }
    return configOf(pace, pids);
}

TsGeneratorConfig announcedConfig(const Pace& pace)
{
    constexpr uint32_t Pcr = PlayoutRun::AnnouncedPcrPid;
    return configOf(pace, {Pcr, Pcr + 1, Pcr + 2});
}

// A paced playout outlasts every trial waiting out its deadline; one at
// maximum rate lasts a fraction of a second, and its trials go on in a new
// run when it is over.
uint64_t playingPackets(const Pace& pace)
{
    if (!pace.paced) {
        return TsGenerator::packetsForSize(MaxRateBytes);
    }
    const double seconds = Trials * std::chrono::duration<double>(pauseWindow(pace) + trialDeadline(pace)).count() + 10;
    return std::max(MinPacedPackets, TsGenerator::packetsForDuration(seconds, pace.bitRate));
}

PlayoutFiles writeFiles(const Orv::Testing::TempDirectory& dir, const Pace& pace)
{
    const std::string name = "watch" + std::to_string(pace.bitRate) + (pace.paced ? "paced" : "max");
    PlayoutFiles files{dir.file(name + ".ts"), 0, dir.file(name + "-announced.ts")};
    TsGenerator(playingConfig(pace)).writeFile(files.playing, playingPackets(pace));
    files.playingPcrPackets =
        Orv::Tools::PktioRecordCheck::routedPackets(files.playing, {PlayoutRun::PlayingPcrPid}).size();
    TsGenerator(announcedConfig(pace)).writeFile(files.announced, AnnouncedPackets);
    return files;
}

void pauseAtRandom(std::mt19937_64& random, std::chrono::nanoseconds window)
{
    std::uniform_int_distribution<int64_t> point(0, window.count() - 1);
    std::this_thread::sleep_for(std::chrono::nanoseconds(point(random)));
}

void startPlaying(const PlayoutRun& run)
{
    if (!run.waitUntilPlaying(StartDeadline)) {
        throw std::runtime_error("the playing input sent no record within the start deadline");
    }
}

struct WatchSeries {
    LatencySeries newPid;
    LatencySeries newInput;

    bool open() const { return newPid.open() && newInput.open(); }
};

// Takes the trials of one run until the series is complete, a trial misses
// its deadline or the playing input's file is over; returns the trials taken.
uint32_t watchTrialsOfRun(PlayoutRun& run, const Pace& pace, std::mt19937_64& random, WatchSeries& series)
{
    uint32_t taken = 0;
    while (series.open() && run.hasTrialsLeft()) {
        pauseAtRandom(random, pauseWindow(pace));
        const PlayoutRun::Trial trial = run.changeTables();
        Orv::Testing::waitUntil(
            [&] { return (run.latencyMs(trial.newPid) && run.latencyMs(trial.newInput)) || !run.playing(); },
            trialDeadline(pace));
        if (!run.latencyMs(trial.newPid) && !run.playing()) {
            return taken;  // the file ran out before the PID came round: no answer to wait for
        }
        series.newPid.take(run.latencyMs(trial.newPid), trialDeadline(pace));
        series.newInput.take(run.latencyMs(trial.newInput), trialDeadline(pace));
        ++taken;
    }
    return taken;
}

void watchTrials(const std::string& tarquel, const Orv::Testing::TempDirectory& dir, const Pace& pace,
                 const PlayoutFiles& files, WatchSeries& series)
{
    std::mt19937_64 random(pace.seed);
    while (series.open()) {
        PlayoutRun run(tarquel, dir.file("watch.fifo"), pace.paced, files);
        startPlaying(run);
        if (watchTrialsOfRun(run, pace, random, series) == 0 && series.open()) {
            throw std::runtime_error("the playing input's file ran out before a single trial");
        }
    }
}

// Every trial is a run of its own, which its SIGTERM ends.
void exitTrials(const std::string& tarquel, const Orv::Testing::TempDirectory& dir, const Pace& pace,
                const PlayoutFiles& files, LatencySeries& series)
{
    std::mt19937_64 random(pace.seed + 1);
    while (series.open()) {
        PlayoutRun run(tarquel, dir.file("exit.fifo"), pace.paced, files);
        startPlaying(run);
        pauseAtRandom(random, pauseWindow(pace));
        if (!run.playing()) {
            throw std::runtime_error("the playing input's file ran out before the SIGTERM");
        }
        const EmulatorProcess::Ending ending = run.emulator().terminate(ExitDeadline);
        series.takeExit(ending.milliseconds, ending.exitCode, ExitDeadline);
    }
}

void paceRows(const std::string& tarquel, const Orv::Testing::TempDirectory& dir, const Pace& pace,
              std::vector<FigureRow>& rows)
{
    const PlayoutFiles files = writeFiles(dir, pace);
    WatchSeries watch{LatencySeries(Trials, batchMs(pace) + TargetMarginMs), LatencySeries(Trials, AnnounceTargetMs)};
    watchTrials(tarquel, dir, pace, files, watch);
    LatencySeries exit(Trials, ExitTargetMs);
    exitTrials(tarquel, dir, pace, files, exit);

    const std::string figure = std::string("7 ") + pace.name + ", ";
    const std::string trials = ", " + std::to_string(Trials) + " trials";
    rows.push_back(watch.newPid.row(figure + "route of a new PID of the playing input to its first record" + trials,
                                    pace.paced ? "a batch of 100 packet intervals + 5 ms" : ""));
    rows.push_back(watch.newInput.row(
        figure + "an input and its route, announced right after that route, to its first record" + trials, ""));
    rows.push_back(exit.row(figure + "SIGTERM while playing to the exit" + trials, ""));
}

}  // namespace

void tableWatchUnderPlayout(const std::string& tarquel, const Orv::Testing::TempDirectory& dir,
                            std::vector<FigureRow>& rows)
{
    const Pace paces[] = {
        {"PCR 1 Mbit/s", 1000000, true, 1201},
        {"PCR 100 kbit/s", 100000, true, 1202},
        {"max rate", 1000000, false, 1203},
    };
    for (const Pace& pace : paces) {
        paceRows(tarquel, dir, pace, rows);
    }
}

}  // namespace Bench
