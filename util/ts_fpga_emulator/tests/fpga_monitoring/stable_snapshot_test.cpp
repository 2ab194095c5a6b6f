#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "orv/cpp_utils/network/ipadrcontainer.h"
#include "orv/logging/logsystem.h"
#include "orv/testsupport/case_name.h"
#include "orv/userspace_drivers/drivers/vek/ts/register_map.h"
#include "orv/userspace_drivers/drivers/vek/vek_platform.h"
#include "orv/userspace_drivers/interfaces/pci/pciif.h"
#include "orv/userspace_drivers/testsupport/temp_device.h"

#include "fpga_monitoring/fpga_monitor.h"
#include "fpga_monitoring/iplut_monitor.h"
#include "fpga_monitoring/pidlut_monitor.h"

#include "hooked_device.h"
#include "journal.h"
#include "monitor_test_support.h"
#include "recording_consumer.h"
#include "writer_process.h"

namespace Orv::Utils {
namespace {

namespace Vek = Orv::Drivers::Vek;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using Testing::FpgaMemory;
using Testing::HookedDevice;
using ::testing::IsEmpty;
using Testing::Journal;
using Testing::NeverStop;
using Testing::RecordingConsumer;
using Testing::TempDevice;
using Testing::WriterProcess;

const uint32_t TsioSize = Vek::getTsioDeviceMemSize();
const uint32_t RouterSize = Vek::getRouterDeviceMemSize();
constexpr uint32_t StreamIndex = 4;
const char* const StreamAdded = "added udp://239.1.2.3:5000 @7";

Vek::IpInEntry stream()
{
    return Vek::IpInEntry(7, "239.1.2.3", 5000);
}

void flipFlag(FpgaMemory& memory, uint32_t flagWord)
{
    memory.poke(flagWord, memory.peek(flagWord) ^ Vek::ControlBit);
}

// The FPGA monitor logs; its lines are of no interest here.
class QuietLogTest : public ::testing::Test {
protected:
    void SetUp() override { Testing::journalTheLog(m_LogLines); }
    void TearDown() override { Orv::Log::setLogsystem(nullptr); }

    Journal m_LogLines;
};

// --- A change at an exact point of a snapshot -------------------------------

enum class Disturbance { None, FlipFlag, RewriteEntry };

struct RetryCase {
    const char* name;
    uint64_t beforeFlagRead;  // the check's first attempt takes reads 1 to 3
    Disturbance disturbance;
    std::vector<std::string> events;
    uint64_t flagReads;  // 3 per attempt
};

void PrintTo(const RetryCase& c, std::ostream* out)
{
    *out << c.name;
}

class SnapshotRetryTest : public ::testing::TestWithParam<RetryCase> {};

TEST_P(SnapshotRetryTest, ReadsAgainUntilNothingChangedMeanwhile)
{
    const RetryCase& c = GetParam();
    TempDevice tsio(TsioSize);
    auto device = std::make_shared<HookedDevice>(tsio.path(), TsioSize, Vek::IpLutFlagWord, [&](uint64_t read) {
        if (read != c.beforeFlagRead) {
            return;
        }
        if (c.disturbance == Disturbance::FlipFlag) {
            flipFlag(tsio, Vek::IpLutFlagWord);
        } else if (c.disturbance == Disturbance::RewriteEntry) {
            tsio.writeIpLutEntry(StreamIndex, Vek::IpInEntry(7, "239.1.2.3", 5001));
        }
    });
    Journal journal;
    RecordingConsumer consumer(journal);
    IpLutMonitor monitor(device, consumer);
    tsio.writeIpLutEntry(StreamIndex, stream());

    monitor.checkForChanges(NeverStop);

    EXPECT_THAT(journal.lines(), ElementsAreArray(c.events));
    EXPECT_EQ(device->hookedReads(), c.flagReads);
}

INSTANTIATE_TEST_SUITE_P(
    Points, SnapshotRetryTest,
    ::testing::Values(
        RetryCase{"Undisturbed", 0, Disturbance::None, {StreamAdded}, 3},
        RetryCase{"FlagFlipsBeforeTheSnapshot", 1, Disturbance::FlipFlag, {StreamAdded}, 3},
        RetryCase{"FlagFlipsBetweenFirstReadAndSecond", 2, Disturbance::FlipFlag, {StreamAdded}, 6},
        RetryCase{"FlagFlipsAfterTheSecondRead", 3, Disturbance::FlipFlag, {StreamAdded}, 6},
        RetryCase{
            "EntryChangesBetweenTheTwoReads", 2, Disturbance::RewriteEntry, {"added udp://239.1.2.3:5001 @7"}, 6}),
    Orv::Testing::caseName);

TEST(PidLutSnapshotTest, ReadsAgainWhenTheRouterFlagFlipsMidway)
{
    TempDevice router(RouterSize);
    auto device = std::make_shared<HookedDevice>(router.path(), RouterSize, Vek::PidLutFlagWord, [&](uint64_t read) {
        if (read == 2) {
            flipFlag(router, Vek::PidLutFlagWord);
        }
    });
    Journal journal;
    RecordingConsumer consumer(journal);
    PidLutMonitor monitor(device, consumer);
    router.writePidLutEntry(3, Vek::PidLutEntry(7, 256, 1, false, true));

    monitor.checkForChanges(NeverStop);

    EXPECT_THAT(journal.lines(), ElementsAre("cpu added 7/256"));
    EXPECT_EQ(device->hookedReads(), 6U);
}

// --- A table that never settles --------------------------------------------

using SnapshotGiveUpTest = QuietLogTest;

TEST_F(SnapshotGiveUpTest, StoppingTheMonitorEndsASnapshotThatNeverSettles)
{
    TempDevice tsio(TsioSize);
    Journal journal;
    std::atomic<uint64_t> unsettledReads{0};
    std::atomic<bool> unsettled{false};
    auto device = std::make_shared<HookedDevice>(tsio.path(), TsioSize, Vek::IpLutFlagWord, [&](uint64_t) {
        if (unsettled) {
            flipFlag(tsio, Vek::IpLutFlagWord);  // no two reads of the flag agree
            if (++unsettledReads == 300) {
                journal.add("300 unsettled flag reads");
            }
        }
    });
    RecordingConsumer consumer(journal);
    std::vector<std::unique_ptr<LutMonitor>> monitors;
    monitors.push_back(std::make_unique<IpLutMonitor>(device, consumer));
    auto fpgaMonitor = std::make_unique<FPGAMonitor>(std::move(monitors), Testing::unexpectedFatalError);
    tsio.writeIpLutEntry(StreamIndex, stream());
    ASSERT_TRUE(journal.waitForCount(StreamAdded, 1));

    unsettled = true;
    ASSERT_TRUE(journal.waitForCount("300 unsettled flag reads", 1));
    tsio.writeIpLutEntry(StreamIndex, Vek::IpInEntry());
    fpgaMonitor.reset();  // returns although the table still never settles

    EXPECT_THAT(journal.lines(), ElementsAre(StreamAdded, "300 unsettled flag reads"));
}

// A check whose stop flag is set gives up a snapshot that never settles and
// reports nothing; the table is still watched once it settles.
TEST_F(SnapshotGiveUpTest, AStoppedCheckGivesUpASnapshotThatNeverSettles)
{
    TempDevice tsio(TsioSize);
    bool unsettled = true;
    auto device = std::make_shared<HookedDevice>(tsio.path(), TsioSize, Vek::IpLutFlagWord, [&](uint64_t) {
        if (unsettled) {
            flipFlag(tsio, Vek::IpLutFlagWord);
        }
    });
    Journal journal;
    RecordingConsumer consumer(journal);
    IpLutMonitor monitor(device, consumer);
    tsio.writeIpLutEntry(StreamIndex, stream());
    const std::atomic<bool> stopped{true};
    monitor.checkForChanges(stopped);  // would retry for good without the flag
    EXPECT_THAT(journal.lines(), IsEmpty());

    unsettled = false;
    monitor.checkForChanges(stopped);
    EXPECT_THAT(journal.lines(), ElementsAre(StreamAdded));
}

// --- A writer process that keeps rewriting entries --------------------------
//
// The writer stores a counter n, round after round, into two entries (slots)
// far apart in the table, word by word in a fixed order; every word carries
// n. At any moment the table thus holds n + 1 in the words written so far in
// this round and n in the rest: read in writing order, the counters never
// rise and span at most 1. A snapshot mixing reads from different moments
// breaks that, and is a state that was never in the table.

struct CountingTable {
    const char* name;
    uint32_t deviceSize;
    std::function<std::unique_ptr<LutMonitor>(std::shared_ptr<Orv::Drivers::IMemIf>, IFPGAEventConsumer&)> monitor;
    WriterProcess::Round round;
    // The slot of an event's entry and its counters, in writing order.
    std::function<std::pair<uint32_t, std::vector<uint32_t>>(const FPGAMonEvent&)> decode;
    uint32_t counterMask;
    uint32_t quietMicroseconds;  // longer than a whole snapshot takes, also under the sanitizers
};

// Rebuilds the table from the events and checks every state it passes.
class CountingModel : public IFPGAEventConsumer {
public:
    explicit CountingModel(const CountingTable& table)
        : m_Table(table)
    {
    }

    void handleEvent(std::unique_ptr<FPGAMonEvent> event) override
    {
        auto [slot, counters] = m_Table.decode(*event);
        checkRun(counters, "entry");
        const bool removed =
            event->getType() == FPGAMonEventType::InputTSRemoved || event->getType() == FPGAMonEventType::CPUPIDRemoved;
        if (removed) {
            if (m_Slots.count(slot) == 0 || m_Slots[slot] != counters) {
                m_Faults.push_back("removed an entry it never reported: " + RecordingConsumer::describe(*event));
            }
            m_Slots.erase(slot);
        } else {
            if (m_Slots.count(slot) != 0) {
                m_Faults.push_back("added an entry twice: " + RecordingConsumer::describe(*event));
            }
            m_Slots[slot] = counters;
            ++m_Additions;
        }
    }

    // After a whole check: the table as the events left it.
    void checkTable()
    {
        if (m_Slots.size() == 2) {
            std::vector<uint32_t> counters = m_Slots[0];
            counters.insert(counters.end(), m_Slots[1].begin(), m_Slots[1].end());
            checkRun(counters, "table");
        }
    }

    uint32_t additions() const { return m_Additions; }
    const std::vector<std::string>& faults() const { return m_Faults; }

private:
    void checkRun(const std::vector<uint32_t>& counters, const char* what)
    {
        const auto behind = [&](uint32_t later, uint32_t earlier) { return (earlier - later) & m_Table.counterMask; };
        bool valid = behind(counters.back(), counters.front()) <= 1;
        for (std::size_t i = 1; i < counters.size(); ++i) {
            valid = valid && behind(counters[i], counters[i - 1]) <= 1;
        }
        if (!valid) {
            std::string text = std::string(what) + " state never in the table:";
            for (uint32_t counter : counters) {
                text += " " + std::to_string(counter);
            }
            m_Faults.push_back(text);
        }
    }

    const CountingTable& m_Table;
    std::map<uint32_t, std::vector<uint32_t>> m_Slots;
    std::vector<std::string> m_Faults;
    uint32_t m_Additions = 0;
};

constexpr uint32_t IpCounterMask = 0xFFFFFF;
constexpr uint32_t PidCounterMask = 0xFFFFF;

// IP slot s at entry 10 or 200: word 0 the address (10.x.y.z or 11.x.y.z, the
// counter in x.y.z), word 1 ENABLED and the counter in TSIIDX and UDP_PORT.
void writeIpRound(FpgaMemory& memory, uint32_t n)
{
    const uint32_t counter = n & IpCounterMask;
    for (uint32_t slot = 0; slot < 2; ++slot) {
        const uint32_t firstWord = Vek::IpLutFirstWord + Vek::IpLutWordsPerEntry * (slot == 0 ? 10 : 200);
        memory.poke(firstWord, ((0x0AU + slot) << 24) | counter);
        memory.poke(firstWord + 1, (1U << 24) | counter);
    }
}

std::pair<uint32_t, std::vector<uint32_t>> decodeIpEvent(const FPGAMonEvent& event)
{
    const auto fields = [](const auto& input) { return std::make_pair(input.getURI(), input.getTSIIDX()); };
    const auto [uri, tsiidx] = event.getType() == FPGAMonEventType::InputTSAdded
                                   ? fields(static_cast<const FPGAMonEvent_InputTSAdded&>(event))
                                   : fields(static_cast<const FPGAMonEvent_InputTSRemoved&>(event));
    const std::string hostAndPort = uri.substr(std::string("udp://").size());
    const std::size_t colon = hostAndPort.find(':');
    const uint32_t address = Orv::CppUtil::IpAdrContainer(hostAndPort.substr(0, colon)).toUInt32();
    const uint32_t port =
        colon == std::string::npos ? 0 : static_cast<uint32_t>(std::stoul(hostAndPort.substr(colon + 1)));
    return {(address >> 24) - 0x0A, {address & IpCounterMask, (tsiidx << 16) | port}};
}

// PID slot s at entry 10 or 2000 of bank 0: word 0 the counter in PID and
// TSIIDX, with s in TSIIDX bit 7; word 1 CPU_ROUTE and PIDIDX 1.
void writePidRound(FpgaMemory& memory, uint32_t n)
{
    for (uint32_t slot = 0; slot < 2; ++slot) {
        const uint32_t firstWord = Vek::PidLutBank0FirstWord + Vek::PidLutWordsPerEntry * (slot == 0 ? 10 : 2000);
        memory.poke(firstWord, (slot << 20) | (n & PidCounterMask));
        memory.poke(firstWord + 1, (1U << 13) | 1U);
    }
}

std::pair<uint32_t, std::vector<uint32_t>> decodePidEvent(const FPGAMonEvent& event)
{
    const auto fields = [](const auto& route) { return std::make_pair(route.getTSIIDX(), route.getPID()); };
    const auto [tsiidx, pid] = event.getType() == FPGAMonEventType::CPUPIDAdded
                                   ? fields(static_cast<const FPGAMonEvent_CPUPIDAdded&>(event))
                                   : fields(static_cast<const FPGAMonEvent_CPUPIDRemoved&>(event));
    return {tsiidx >> 7, {((tsiidx & 0x7F) << 13) | pid}};
}

const CountingTable IpCounting{
    "IpLut",
    TsioSize,
    [](std::shared_ptr<Orv::Drivers::IMemIf> mem, IFPGAEventConsumer& consumer) -> std::unique_ptr<LutMonitor> {
        return std::make_unique<IpLutMonitor>(std::move(mem), consumer);
    },
    writeIpRound,
    decodeIpEvent,
    IpCounterMask,
    5000};

const CountingTable PidCounting{
    "PidLut",
    RouterSize,
    [](std::shared_ptr<Orv::Drivers::IMemIf> mem, IFPGAEventConsumer& consumer) -> std::unique_ptr<LutMonitor> {
        return std::make_unique<PidLutMonitor>(std::move(mem), consumer);
    },
    writePidRound,
    decodePidEvent,
    PidCounterMask,
    30000};

void PrintTo(const CountingTable& table, std::ostream* out)
{
    *out << table.name;
}

class RewrittenTableTest : public ::testing::TestWithParam<CountingTable> {};

TEST_P(RewrittenTableTest, ReportsOnlyStatesThatWereInTheTable)
{
    const CountingTable& table = GetParam();
    TempDevice device(table.deviceSize);
    CountingModel model(table);
    std::unique_ptr<LutMonitor> monitor =
        table.monitor(std::make_shared<Orv::Pci::PciIf>(device.path(), table.deviceSize, 0), model);
    // Bursts of back-to-back rounds tear the reads; the quiet spells let snapshots settle.
    WriterProcess writer(device, table.round, 64, table.quietMicroseconds);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (model.additions() < 30 && std::chrono::steady_clock::now() < deadline) {
        monitor->checkForChanges(NeverStop);
        model.checkTable();
    }

    EXPECT_GE(model.additions(), 30U) << "the snapshots never settled";
    EXPECT_THAT(model.faults(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Tables, RewrittenTableTest, ::testing::Values(IpCounting, PidCounting),
                         Orv::Testing::caseName);

using NeverSettlingWriterTest = QuietLogTest;

// Both tables keep changing, so the monitor thread is always retrying one
// snapshot or the other; which one, a loaded machine decides by pausing one
// writer or the other. A hundred tries show it retrying: many more take a
// sanitized build on a loaded machine past the wait's deadline.
TEST_F(NeverSettlingWriterTest, TheMonitorStillStopsPromptly)
{
    TempDevice tsio(TsioSize);
    TempDevice router(RouterSize);
    Journal journal;
    std::atomic<uint64_t> flagReads{0};
    const auto countFlagRead = [&](uint64_t) {
        if (++flagReads == 300) {
            journal.add("polling the unsettled tables");
        }
    };
    auto tsioDevice = std::make_shared<HookedDevice>(tsio.path(), TsioSize, Vek::IpLutFlagWord, countFlagRead);
    auto routerDevice = std::make_shared<HookedDevice>(router.path(), RouterSize, Vek::PidLutFlagWord, countFlagRead);
    CountingModel ipModel(IpCounting);
    RecordingConsumer routeConsumer(journal);
    std::vector<std::unique_ptr<LutMonitor>> monitors;
    monitors.push_back(std::make_unique<IpLutMonitor>(tsioDevice, ipModel));
    monitors.push_back(std::make_unique<PidLutMonitor>(routerDevice, routeConsumer));
    WriterProcess ipWriter(tsio, writeIpRound, 1, 0);
    WriterProcess flagWriter(
        router, [](FpgaMemory& memory, uint32_t n) { memory.poke(Vek::PidLutFlagWord, n & Vek::ControlBit); }, 1, 0);
    auto fpgaMonitor = std::make_unique<FPGAMonitor>(std::move(monitors), Testing::unexpectedFatalError);
    ASSERT_TRUE(journal.waitForCount("polling the unsettled tables", 1));

    fpgaMonitor.reset();  // the writers go on

    EXPECT_THAT(ipModel.faults(), IsEmpty());
    EXPECT_THAT(journal.lines(), ElementsAre("polling the unsettled tables")) << "the route table never changed";
}

}  // namespace
}  // namespace Orv::Utils
