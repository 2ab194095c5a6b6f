/*
 * Drives one emulator through table changes during a playout and times each change by the first
 * record that answers it. The constructor starts the reader, then the emulator, then routes and
 * adds the playing input; each changeTables() uses up one trial number, from which all PIDs,
 * inputs and table entries are derived. latencyMs() later looks up the change's TSIIDX and PID in
 * the reader, which works because no two trials share such a pair.
 */
#include "playout_run.h"

#include <stdexcept>
#include <vector>

#include "orv/testsupport/wait_until.h"

#include "monotonic_clock.h"

namespace Bench {

namespace {

// PID LUT entries: the playing input's first routes, then one per new PID;
// the announced inputs' routes far enough behind them.
constexpr uint32_t FirstNewPidEntry = 3;
// With 20 trials the new PIDs take entries 3 to 22 and the announced inputs, numbered from 1, take
// 65 to 84, so the two ranges stay apart.
constexpr uint32_t FirstAnnouncedEntry = 64;

std::vector<std::string> argumentsOf(bool paced, const PlayoutFiles& files)
{
    std::vector<std::string> args;
    if (paced) {
        args.emplace_back("-m");
    }
    args.push_back(EmulatorProcess::pairOf(0, files.playing));
    for (uint32_t input = 1; input <= PlayoutRun::Trials; ++input) {
        args.push_back(EmulatorProcess::pairOf(input, files.announced));
    }
    return args;
}

}  // namespace

PlayoutRun::PlayoutRun(const std::string& tarquel, const std::string& fifo, bool paced, const PlayoutFiles& files)
    : m_Files(files)
    , m_Reader(fifo, 0)  // the records are told apart by PID, not timed one by one
{
    m_Reader.start();
    m_Emulator = std::make_unique<EmulatorProcess>(tarquel, fifo, argumentsOf(paced, files));
    m_Emulator->addRoute(0, PlayingTsiidx, 0);
    m_Emulator->addRoute(1, PlayingTsiidx, PmtPid);
    m_Emulator->addRoute(2, PlayingTsiidx, PlayingPcrPid);
    m_Emulator->addInput(0, PlayingTsiidx);
}

bool PlayoutRun::waitUntilPlaying(std::chrono::milliseconds timeout) const
{
    return Orv::Testing::waitUntil([&] { return m_Reader.countOf(PlayingTsiidx, PlayingPcrPid) > 0; }, timeout);
}

// Also true before the first record has come, since the count is then 0.
bool PlayoutRun::playing() const
{
    return m_Reader.countOf(PlayingTsiidx, PlayingPcrPid) < m_Files.playingPcrPackets;
}

PlayoutRun::Trial PlayoutRun::changeTables()
{
    if (!hasTrialsLeft()) {
        throw std::logic_error("no PID and no input left for another trial");
    }
    // Braces evaluate left to right, so the PID is routed before the input is announced. Both
    // steps read m_Trial, which may only advance after them.
    const Trial trial{routeNewPid(), announceInput()};
    ++m_Trial;
    return trial;
}

PlayoutRun::Change PlayoutRun::routeNewPid()
{
    const Change change{PlayingTsiidx, FirstNewPid + m_Trial, monotonicNs()};
    m_Emulator->addRoute(FirstNewPidEntry + m_Trial, change.tsiidx, change.pid);
    return change;
}

// Input n plays under TSIIDX n + 1, next to the playing input's 1.
PlayoutRun::Change PlayoutRun::announceInput()
{
    const uint32_t input = m_Trial + 1;
    const uint32_t tsiidx = PlayingTsiidx + input;
    m_Emulator->addInput(input, tsiidx);
    // Taken between the two entries: no record can pass without the route, so the latency leaves
    // out the writing of the input entry.
    const Change change{tsiidx, AnnouncedPcrPid, monotonicNs()};
    m_Emulator->addRoute(FirstAnnouncedEntry + input, tsiidx, AnnouncedPcrPid);
    return change;
}

std::optional<double> PlayoutRun::latencyMs(const Change& change) const
{
    const std::optional<uint64_t> arrival = m_Reader.firstArrival(change.tsiidx, change.pid);
    if (!arrival) {
        return std::nullopt;
    }
    return static_cast<double>(*arrival - change.madeNs) / 1e6;
}

}  // namespace Bench
