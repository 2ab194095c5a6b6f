// emulator_bench TARQUEL PLAIN_RECORD_WRITER [FIGURES]: the figures of the
// real emulator under load, printed as one Markdown table. The machines are
// shared and noisy, so every figure is a ratio, is taken side by side with its
// reference in the same run, or is a latency or a count against a target. Asserts
// nothing; scripts/bench.sh runs it.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "orv/testsupport/temp_directory.h"
#include "orv/tools/pktio_record_check.h"
#include "orv/tools/ts_generator.h"

#include "arrival_fit.h"
#include "emulator_process.h"
#include "figure_row.h"
#include "many_streams_bench.h"
#include "monotonic_clock.h"
#include "plain_loop.h"
#include "record_reader.h"
#include "route_toggle_bench.h"
#include "stuck_exit_bench.h"
#include "table_watch_bench.h"

namespace {

using Bench::EmulatorProcess;
using Bench::format;
using Bench::monotonicNs;
using Bench::RecordReader;
using Bench::recordsPerSecond;
using Bench::regularFileRate;
using Row = Bench::FigureRow;
using Orv::Tools::TsGeneratorConfig;

// The TSIIDX of every figure here that plays a single stream. Figure 2 and the full tables of
// figure 5 use the input's number instead.
constexpr uint32_t Tsiidx = 1;
// Bounds each single wait for records, not a whole figure: the reaction trials start it anew in
// every round.
constexpr auto Deadline = std::chrono::seconds(120);

struct Programs {
    std::string tarquel;
    std::string plainWriter;
};

// Every PID that a generated stream carries: the PAT, the PMT and the data PIDs.
std::vector<uint32_t> pidsOf(const TsGeneratorConfig& config)
{
    std::vector<uint32_t> pids = {0, config.pmtPid};
    pids.insert(pids.end(), config.pids.begin(), config.pids.end());
    return pids;
}

// Routes every PID of the stream to the CPU, from PID LUT entry firstEntry
// on; returns the entry after the last one used.
uint32_t routeAll(EmulatorProcess& emulator, uint32_t firstEntry, uint32_t tsiidx, const TsGeneratorConfig& config)
{
    uint32_t entry = firstEntry;
    for (const uint32_t pid : pidsOf(config)) {
        // Entries are used without gaps. A stream with three data PIDs that starts at entry 0
        // fills entries 0 to 4 and returns 5, where the next stream can go on without overwriting
        // these routes.
        emulator.addRoute(entry++, tsiidx, pid);
    }
    return entry;
}

std::string writeTs(const Orv::Testing::TempDirectory& dir, const std::string& name, uint64_t packets,
                    const TsGeneratorConfig& config)
{
    const std::string path = dir.file(name);
    Orv::Tools::TsGenerator(config).writeFile(path, packets);
    return path;
}

// Takes the span from the first to the last arrival, so the emulator's start and the wait for the
// first record stay outside. All the records must have arrived before this is called, and there
// must be at least one.
double arrivalRate(const RecordReader& reader, uint64_t records)
{
    return recordsPerSecond(records, reader.arrival(0), reader.arrival(records - 1));
}

// Gathers the results of all rounds: each rate keeps its maximum, while whole is and-ed, so one
// broken round marks the final row. The peak RSS is the largest of the rounds into a regular file;
// the FIFO rounds do not add to it.
struct MaxRateFigures {
    double emulatorFile = 0;
    double plainFile = 0;
    double emulatorFifo = 0;
    double plainFifo = 0;
    bool whole = true;
    long peakRssKiB = 0;
};

void emulatorIntoFile(const Programs& programs, const Orv::Testing::TempDirectory& dir, const std::string& ts,
                      uint64_t records, MaxRateFigures& figures)
{
    const std::string output = dir.file("max.out");
    ::unlink(output.c_str());
    // The previous round's output is unlinked before this process starts, so each round writes a
    // file of its own.
    EmulatorProcess emulator(programs.tarquel, output, {EmulatorProcess::pairOf(0, ts)});
    routeAll(emulator, 0, Tsiidx, TsGeneratorConfig{});
    // Routes are set beforehand and the input comes last, from within the callback. That leaves it
    // to regularFileRate to choose the moment at which playout can begin.
    figures.emulatorFile =
        std::max(figures.emulatorFile, regularFileRate(output, records, [&] { emulator.addInput(0, Tsiidx); }));
    // Read before stop, because the /proc entry disappears with the process.
    figures.peakRssKiB = std::max(figures.peakRssKiB, emulator.peakRssKiB());
    emulator.stop();
}

void emulatorIntoFifo(const Programs& programs, const Orv::Testing::TempDirectory& dir, const std::string& ts,
                      uint64_t records, MaxRateFigures& figures)
{
    RecordReader reader(dir.file("max.fifo"), records);
    reader.expectFile(Tsiidx, ts);
    reader.start();
    EmulatorProcess emulator(programs.tarquel, dir.file("max.fifo"), {EmulatorProcess::pairOf(0, ts)});
    routeAll(emulator, 0, Tsiidx, TsGeneratorConfig{});
    emulator.addInput(0, Tsiidx);
    // The wait must come before stop, whose SIGTERM could otherwise cut the playout short. The
    // rate and the wholeness are read only after the reader has been joined.
    reader.waitForRecords(records, Deadline);
    emulator.stop();
    reader.join();
    figures.emulatorFifo = std::max(figures.emulatorFifo, arrivalRate(reader, records));
    figures.whole = figures.whole && reader.allWhole();
}

void plainIntoFifo(const Programs& programs, const Orv::Testing::TempDirectory& dir, const std::string& ts,
                   uint64_t records, MaxRateFigures& figures)
{
    // There is no expectFile and no check of wholeness on this side: the plain loop serves as the
    // reference for speed, and only the emulator's records are judged.
    RecordReader reader(dir.file("plain.fifo"), records);
    reader.start();
    Bench::runPlainWriter(programs.plainWriter, ts, dir.file("plain.fifo"), Tsiidx);
    reader.join();
    figures.plainFifo = std::max(figures.plainFifo, arrivalRate(reader, records));
}

std::string ratioAgainstTarget(double ratio, double target)
{
    return format("ratio %.3f (target ≥ %.1f)", ratio, target);
}

std::string wholeness(bool whole)
{
    return whole ? ", records whole" : ", RECORDS BROKEN";
}

// A 100 MB file at maximum rate; emulator and plain loop take turns, three
// rounds each, and the best round of each counts.
MaxRateFigures maxRate(const Programs& programs, const Orv::Testing::TempDirectory& dir, std::vector<Row>& rows)
{
    // The packet count doubles as the record count. This holds because every PID of the generated
    // stream gets a route, so each packet is expected to become one record.
    const uint64_t records = Orv::Tools::TsGenerator::packetsForSize(100 * 1000 * 1000);
    const std::string ts = writeTs(dir, "max.ts", records, TsGeneratorConfig{});
    const std::string plainOutput = dir.file("plain.out");
    MaxRateFigures figures;
    for (int round = 0; round < 3; ++round) {
        emulatorIntoFile(programs, dir, ts, records, figures);
        figures.plainFile =
            std::max(figures.plainFile, Bench::plainFileRate(programs.plainWriter, ts, plainOutput, records, Tsiidx));
        emulatorIntoFifo(programs, dir, ts, records, figures);
        plainIntoFifo(programs, dir, ts, records, figures);
    }
    // Both sides of the ratio are best rounds, not necessarily of the same round. For example,
    // 450000 records/s against 500000 gives 0.900, which just reaches the target.
    rows.push_back({"1 max rate, 100 MB into a regular file", format("%.0f records/s", figures.emulatorFile),
                    format("plain write() loop %.0f records/s", figures.plainFile),
                    ratioAgainstTarget(figures.emulatorFile / figures.plainFile, 0.9)});
    rows.push_back({"1 max rate, 100 MB into a FIFO", format("%.0f records/s", figures.emulatorFifo),
                    format("plain write() loop %.0f records/s", figures.plainFifo),
                    ratioAgainstTarget(figures.emulatorFifo / figures.plainFifo, 0.9) + wholeness(figures.whole)});
    return figures;
}

// Input k plays its own file, with PIDs of its own, under TSIIDX k.
TsGeneratorConfig streamConfig(uint32_t input)
{
    TsGeneratorConfig config;
    // The step of 4 keeps the three PIDs of each input apart from those of the next: input 0 has
    // 0x100 to 0x102, input 1 has 0x104 to 0x106 and input 15 has 0x13C to 0x13E.
    config.pcrPid = 0x100 + 4 * input;
    config.pids = {config.pcrPid, config.pcrPid + 1, config.pcrPid + 2};
    return config;
}

// Plays the first streams files at once and returns their combined rate, from the first record of
// any stream to the last record of any. It clears whole on a broken record but never sets it
// again, so the caller can pass the same flag through many runs.
double severalStreams(const Programs& programs, const Orv::Testing::TempDirectory& dir,
                      const std::vector<std::string>& files, uint32_t streams, uint64_t recordsPerStream, bool& whole)
{
    const uint64_t records = recordsPerStream * streams;
    RecordReader reader(dir.file("streams.fifo"), records);
    std::vector<std::string> pairs;
    for (uint32_t input = 0; input < streams; ++input) {
        reader.expectFile(input, files[input]);
        pairs.push_back(EmulatorProcess::pairOf(input, files[input]));
    }
    reader.start();
    EmulatorProcess emulator(programs.tarquel, dir.file("streams.fifo"), pairs);
    uint32_t entry = 0;
    for (uint32_t input = 0; input < streams; ++input) {
        // The entry number carries over from stream to stream, five entries each, so 16 streams
        // fill entries 0 to 79. All routes are in place before the first input is added; a stream
        // that started with some PIDs unrouted could leave the reader short of its expected count.
        entry = routeAll(emulator, entry, input, streamConfig(input));
    }
    for (uint32_t input = 0; input < streams; ++input) {
        emulator.addInput(input, input);
    }
    reader.waitForRecords(records, Deadline);
    emulator.stop();
    reader.join();
    whole = whole && reader.allWhole();
    return arrivalRate(reader, records);
}

// 1, 4 and 16 inputs at maximum rate into one FIFO, each from a 30 MB file.
// The three take turns, three rounds each, and the best round of each counts,
// as in figure 1: a single run of each moved by a fifth between runs.
void streamsAtOnce(const Programs& programs, const Orv::Testing::TempDirectory& dir, std::vector<Row>& rows)
{
    const uint64_t recordsPerStream = Orv::Tools::TsGenerator::packetsForSize(30 * 1000 * 1000);
    std::vector<std::string> files;
    // Enough files for the largest count; the smaller counts play the first one or four of the
    // same files.
    for (uint32_t input = 0; input < 16; ++input) {
        files.push_back(writeTs(dir, "stream" + std::to_string(input) + ".ts", recordsPerStream, streamConfig(input)));
    }
    const std::vector<uint32_t> counts = {1, 4, 16};
    std::vector<double> best(counts.size(), 0.0);
    // One flag for all counts and rounds: a broken record in any run shows in all three rows.
    bool whole = true;
    for (int round = 0; round < 3; ++round) {
        for (size_t count = 0; count < counts.size(); ++count) {
            best[count] =
                std::max(best[count], severalStreams(programs, dir, files, counts[count], recordsPerStream, whole));
        }
    }
    for (size_t count = 0; count < counts.size(); ++count) {
        // The single stream is the base, so counts must keep 1 as its first element and the first
        // row reads 1.000. If one stream reaches 600000 records/s, four together need 480000 for
        // the 0.8 target. The other counts are reported without a verdict.
        const double ratio = best[count] / best[0];
        const std::string target =
            counts[count] == 4 ? (ratio >= 0.8 ? " (target ≥ 0.8) met" : " (target ≥ 0.8) MISSED") : "";
        rows.push_back({"2 " + std::to_string(counts[count]) + " stream(s) at once, 30 MB each, into a FIFO",
                        format("%.0f records/s in total", best[count]), "1 stream",
                        format("ratio %.3f", ratio) + target + wholeness(whole)});
    }
}

// One rate's playout, from its start until its row is made. The first two members are set by
// pacing, the others by startPaced. Members are destroyed in reverse order, so if an exception
// ends the figure early, each run's emulator goes before its reader.
struct PacedRun {
    uint64_t bitRate;
    uint64_t records;
    std::string ts;
    std::unique_ptr<RecordReader> reader;
    std::unique_ptr<EmulatorProcess> emulator;
};

void startPaced(const Programs& programs, const Orv::Testing::TempDirectory& dir, PacedRun& run)
{
    TsGeneratorConfig config;
    config.bitRate = run.bitRate;
    // The bit rate in the name keeps the files and FIFOs of the runs apart, which matters because
    // all of them are in use at the same time.
    const std::string name = "paced" + std::to_string(run.bitRate);
    run.ts = writeTs(dir, name + ".ts", run.records, config);
    run.reader = std::make_unique<RecordReader>(dir.file(name + ".fifo"), run.records);
    run.reader->expectFile(Tsiidx, run.ts);
    run.reader->start();
    // Only the paced runs pass "-m"; the maximum-rate runs start without it.
    run.emulator = std::make_unique<EmulatorProcess>(
        programs.tarquel, dir.file(name + ".fifo"), std::vector<std::string>{"-m", EmulatorProcess::pairOf(0, run.ts)});
    routeAll(*run.emulator, 0, Tsiidx, config);
    run.emulator->addInput(0, Tsiidx);
}

Row pacingRow(PacedRun& run)
{
    // Must match the configuration in startPaced. This generator writes no file; it is only asked
    // again for the PCR time of each packet that was played.
    TsGeneratorConfig config;
    config.bitRate = run.bitRate;
    const Orv::Tools::TsGenerator generator(config);
    std::vector<double> pcrNs;
    std::vector<double> arrivalNs;
    for (uint64_t record = 0; record < run.records; ++record) {
        // PCRs count a 27 MHz clock, so ticks * 1000 / 27 gives nanoseconds: 27000000 ticks become
        // 1e9 ns. Record and packet share one index, since a single stream is played with all its
        // PIDs routed.
        pcrNs.push_back(static_cast<double>(generator.pcrOfPacket(record)) * 1000.0 / 27.0);
        arrivalNs.push_back(static_cast<double>(run.reader->arrival(record)));
    }
    const Bench::ArrivalFit fit = Bench::fitArrivals(pcrNs, arrivalNs);
    // The time one 188-byte packet takes at this rate: 1504 bits last 1504000 ns at 1 Mbit/s but
    // 75200 ns at 20 Mbit/s. Dividing by it makes the deviations of the three rates comparable.
    const double intervalNs = 188.0 * 8 * 1e9 / static_cast<double>(run.bitRate);
    return {format("3 PCR pacing, %.0f Mbit/s for 10 s, into a FIFO", static_cast<double>(run.bitRate) / 1e6),
            format("rate error %+.1f ppm, p99 deviation %.1f packet intervals", fit.ppm, fit.p99Ns / intervalNs),
            "the PCR timeline",
            std::string("target < 100 ppm ") + (std::fabs(fit.ppm) < 100 ? "met" : "MISSED") +
                wholeness(run.reader->allWhole())};
}

// The three rates are played side by side, each by its own emulator.
long pacing(const Programs& programs, const Orv::Testing::TempDirectory& dir, std::vector<Row>& rows)
{
    constexpr double Seconds = 10;
    std::vector<PacedRun> runs;
    // Ten seconds are about 6650 packets at the lowest rate and about 133000 at the highest.
    for (const uint64_t bitRate : {1000000ULL, 4000000ULL, 20000000ULL}) {
        runs.push_back({bitRate, Orv::Tools::TsGenerator::packetsForDuration(Seconds, bitRate), "", nullptr, nullptr});
    }
    // All runs are started before the first wait. Starting and waiting in one loop would play them
    // one after the other.
    for (PacedRun& run : runs) {
        startPaced(programs, dir, run);
    }
    long peakRssKiB = 0;
    for (PacedRun& run : runs) {
        run.reader->waitForRecords(run.records, Deadline);
        // Only this run supplies the paced memory figure, and memoryRows names its rate in the
        // label. Without a run at exactly this rate the result would stay 0 and main would leave
        // out the memory rows.
        if (run.bitRate == 4000000) {
            peakRssKiB = run.emulator->peakRssKiB();
        }
        run.emulator->stop();
        run.reader->join();
        rows.push_back(pacingRow(run));
    }
    return peakRssKiB;
}

uint32_t pidOfFirstPacket(const std::string& ts, const TsGeneratorConfig& config)
{
    const std::vector<uint32_t> pids = pidsOf(config);
    const Orv::Tools::PktioRecordCheck::Packet first =
        Orv::Tools::PktioRecordCheck::routedPackets(ts, {pids.begin(), pids.end()}).front();
    // The 13-bit PID lies in the low five bits of the second header byte and the whole third byte:
    // 0x41 and 0x00 give 0x01 << 8 | 0x00, which is 0x100. The mask drops the three flag bits
    // above it.
    return (uint32_t{first[1]} & 0x1F) << 8 | first[2];
}

// The input is there, its stream made and idle, when the route comes: the
// time from the route's last word to the first record at the FIFO.
void reactionLatency(const Programs& programs, const Orv::Testing::TempDirectory& dir, std::vector<Row>& rows)
{
    constexpr uint32_t Trials = 200;
    const std::string ts = writeTs(dir, "latency.ts", 20, TsGeneratorConfig{});
    // Routing the PID of the file's first packet means that no unrouted packets come ahead of the
    // first record and lengthen the measured time.
    const uint32_t pid = pidOfFirstPacket(ts, TsGeneratorConfig{});
    // Only one PID is routed, so a trial yields just that PID's share of the 20 packets. Every
    // record index below builds on this number.
    const uint64_t perTrial = Orv::Tools::PktioRecordCheck::routedPackets(ts, {pid}).size();
    RecordReader reader(dir.file("latency.fifo"), perTrial * Trials);
    reader.start();
    EmulatorProcess emulator(programs.tarquel, dir.file("latency.fifo"), {EmulatorProcess::pairOf(0, ts)});
    std::vector<double> latencyMs;
    // Trials count from 1 because the log and the reader both accumulate: in trial 5 the log must
    // hold each message five times and the reader 5 * perTrial records.
    for (uint32_t trial = 1; trial <= Trials; ++trial) {
        emulator.addInput(0, Tsiidx);
        emulator.waitForLog("Detected added input TS", trial);
        // The clock is read before addRoute, so the time that call takes is part of the latency.
        const uint64_t routed = monotonicNs();
        emulator.addRoute(0, Tsiidx, pid);
        reader.waitForRecords(perTrial * trial, Deadline);
        // The index of this trial's first record: with 4 records per trial, trial 3 starts at
        // record 8.
        latencyMs.push_back(static_cast<double>(reader.arrival(perTrial * (trial - 1)) - routed) / 1e6);
        // Both removals must be seen before the next trial. A route still in place would let the
        // next input play at once, and a removal undone between two looks at the tables might
        // never be noticed.
        emulator.removeRoute(0);
        emulator.waitForLog("Detected removed CPU route", trial);
        emulator.removeInput(0);
        emulator.waitForLog("Detected removed input TS", trial);
    }
    emulator.stop();
    std::sort(latencyMs.begin(), latencyMs.end());
    // Index 198 of 200 sorted values, the second largest, so a single outlier does not decide the
    // verdict. The median is the upper of the two middle values.
    const double p99 = latencyMs[Trials * 99 / 100];
    rows.push_back({"4 reaction latency, route to first record, 200 trials",
                    format("median %.2f ms, p99 %.2f ms", latencyMs[Trials / 2], p99), "target p99 ≤ 3 ms",
                    p99 <= 3 ? "met" : "MISSED"});
}

// 256 inputs whose URI has no file and 2048 CPU routes, all handled, none playing.
void fillTables(EmulatorProcess& emulator)
{
    for (uint32_t input = 0; input < 256; ++input) {
        emulator.addInput(input, input);
    }
    for (uint32_t entry = 0; entry < 2048; ++entry) {
        // Eight routes for each of the 256 inputs, with PIDs 32 to 39: entry 9 is TSIIDX 1 with
        // PID 33, and entry 2047 is TSIIDX 255 with PID 39.
        emulator.addRoute(entry, entry / 8, 32 + entry % 8);
    }
    // Returning only after all additions are logged keeps the work of handling them out of the
    // idle measurement that follows.
    emulator.waitForLog("Detected added input TS", 256);
    emulator.waitForLog("Detected added CPU route", 2048);
}

// Two emulators polling side by side for 10 s, one with empty tables and one
// with full ones; returns the idle one's peak RSS.
long idleCost(const Programs& programs, const Orv::Testing::TempDirectory& dir, std::vector<Row>& rows)
{
    constexpr double Seconds = 10;
    // Both processes get the same pair, so apart from their output paths the tables are what sets
    // them apart.
    const std::string unusedPair = "--file_uri_pair=udp://239.9.9.9:9 " + dir.file("unused.ts");
    EmulatorProcess empty(programs.tarquel, dir.file("empty.out"), {unusedPair});
    EmulatorProcess full(programs.tarquel, dir.file("full.out"), {unusedPair});
    fillTables(full);
    // CPU time counts from the start of the process. Subtracting these readings removes the
    // start-up and the filling of the tables from the result.
    const double emptyStart = empty.cpuSeconds();
    const double fullStart = full.cpuSeconds();
    std::this_thread::sleep_for(std::chrono::duration<double>(Seconds));
    // CPU seconds per second of sleep: 0.05 s used in 10 s is a share of 0.005, printed as 0.5 %.
    // Threads add up, so several busy ones can exceed 100 %.
    const double emptyShare = (empty.cpuSeconds() - emptyStart) / Seconds;
    const double fullShare = (full.cpuSeconds() - fullStart) / Seconds;
    const long peakRssKiB = empty.peakRssKiB();
    empty.stop();
    full.stop();
    rows.push_back({"5 idle, empty tables, 10 s", format("%.1f %% of one core", emptyShare * 100), "", ""});
    rows.push_back({"5 idle, 256 IP and 2048 PID entries in use, 10 s", format("%.1f %% of one core", fullShare * 100),
                    "empty tables", format("ratio %.2f", fullShare / emptyShare)});
    return peakRssKiB;
}

void memoryRows(long idleKiB, long maxRateKiB, long pacedKiB, std::vector<Row>& rows)
{
    // Each row shows the absolute peak and its growth over the idle process: 20480 KiB against an
    // idle 10240 prints 20.0 MiB and +10.0 MiB.
    const auto row = [&](const std::string& what, long kiB) {
        rows.push_back({"6 peak RSS, " + what, format("%.1f MiB", static_cast<double>(kiB) / 1024), "idle",
                        format("+%.1f MiB", static_cast<double>(kiB - idleKiB) / 1024)});
    };
    rows.push_back({"6 peak RSS, idle", format("%.1f MiB", static_cast<double>(idleKiB) / 1024), "", ""});
    row("one max-rate stream", maxRateKiB);
    row("one paced stream (4 Mbit/s)", pacedKiB);
}

void printTable(const std::vector<Row>& rows)
{
    std::printf("| figure | value | against | result |\n|---|---|---|---|\n");
    for (const Row& row : rows) {
        // Cells are printed without escaping, so a vertical bar within a row's text would split
        // its column.
        std::printf("| %s | %s | %s | %s |\n", row.figure.c_str(), row.value.c_str(), row.reference.c_str(),
                    row.result.c_str());
    }
}

// The figures to take: all, or those whose numbers the third argument lists.
bool wanted(const std::string& figures, char figure)
{
    // Looks for a single character, so each figure needs a one-digit number; "135" selects figures
    // 1, 3 and 5.
    return figures.empty() || figures.find(figure) != std::string::npos;
}

}  // namespace

// Runs the wanted figures one after another and prints the table at the end. An exception in any
// of them therefore leaves no table at all, just the message and status 1; wrong usage returns 2.
int main(int argc, char** argv)
{
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: %s TARQUEL PLAIN_RECORD_WRITER [FIGURES 1 to 9, e.g. 135]\n", argv[0]);
        return 2;
    }
    const Programs programs{argv[1], argv[2]};
    const std::string figures = argc == 4 ? argv[3] : "";
    try {
        const Orv::Testing::TempDirectory dir;
        std::vector<Row> rows;
        // A 0 stands for a figure that was not taken. Figure 6 has no switch of its own: its rows
        // appear only when figures 1, 3 and 5 have all run.
        const long maxRateKiB = wanted(figures, '1') ? maxRate(programs, dir, rows).peakRssKiB : 0;
        if (wanted(figures, '2')) {
            streamsAtOnce(programs, dir, rows);
        }
        const long pacedKiB = wanted(figures, '3') ? pacing(programs, dir, rows) : 0;
        if (wanted(figures, '4')) {
            reactionLatency(programs, dir, rows);
        }
        const long idleKiB = wanted(figures, '5') ? idleCost(programs, dir, rows) : 0;

        // The memory figures are taken of the emulators of figures 1, 3 and 5.
        if (maxRateKiB != 0 && pacedKiB != 0 && idleKiB != 0) {
            memoryRows(idleKiB, maxRateKiB, pacedKiB, rows);
        }
        if (wanted(figures, '7')) {
            Bench::tableWatchUnderPlayout(programs.tarquel, dir, rows);
            Bench::routeTogglesUnderPlayout(programs.tarquel, dir, rows);
        }
        if (wanted(figures, '8')) {
            Bench::exitFromFifoWaits(programs.tarquel, dir, rows);
        }
        if (wanted(figures, '9')) {
            Bench::manyStreams(programs.tarquel, programs.plainWriter, dir, rows);
        }
        printTable(rows);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "emulator_bench: %s\n", error.what());
        return 1;
    }
    return 0;
}
