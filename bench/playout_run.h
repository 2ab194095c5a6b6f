#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "emulator_process.h"
#include "record_reader.h"

namespace Bench {

// The TS files of a run: the playing input's, with TsGenerator PIDs of the
// class's constants, and the one every announced input plays.
struct PlayoutFiles {
    std::string playing;
    uint64_t playingPcrPackets;  // the packets of the PCR PID in it: how to tell that its playout is over
    std::string announced;
};

// One tarquel whose input 0 plays into a FIFO with only some PIDs routed, so
// that its table can change in the middle of the playout: each trial routes
// one more PID of the playing input, and announces one more input with the
// route of its PCR PID. A table change is answered by the first record of
// its TSIIDX and PID. The destructor kills a tarquel that still runs.
class PlayoutRun {
public:
    static constexpr uint32_t PlayingPcrPid = 0x100;  // a data PID as well
    static constexpr uint32_t FirstNewPid = 0x101;    // the playing input's data PIDs that trials route
    static constexpr uint32_t AnnouncedPcrPid = 0x200;
    static constexpr uint32_t PmtPid = 0x1000;
    static constexpr uint32_t Trials = 20;  // per run: new PIDs and inputs to announce

    // A table change and what answers it.
    struct Change {
        uint32_t tsiidx;
        uint32_t pid;
        uint64_t madeNs;  // just before the entry that completes it was written
    };

    // What one trial changes, in this order.
    struct Trial {
        Change newPid;    // of the playing input
        Change newInput;  // its input entry, then its route
    };

    // Starts tarquel (-m when paced) and the playing input; see waitUntilPlaying.
    PlayoutRun(const std::string& tarquel, const std::string& fifo, bool paced, const PlayoutFiles& files);

    bool waitUntilPlaying(std::chrono::milliseconds timeout) const;
    // False once the playing input's file has played to its end.
    bool playing() const;
    bool hasTrialsLeft() const { return m_Trial < Trials; }

    // Throws std::logic_error when the run has no trials left.
    Trial changeTables();

    // From the change to its first record, once it came.
    std::optional<double> latencyMs(const Change& change) const;

    EmulatorProcess& emulator() { return *m_Emulator; }

private:
    static constexpr uint32_t PlayingTsiidx = 1;

    Change routeNewPid();
    Change announceInput();

    const PlayoutFiles& m_Files;
    RecordReader m_Reader;
    std::unique_ptr<EmulatorProcess> m_Emulator;  // after the reader: the FIFO's writer ends first
    uint32_t m_Trial = 0;
};

}  // namespace Bench
