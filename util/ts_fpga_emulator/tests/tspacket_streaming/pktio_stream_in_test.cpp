#include "tspacket_streaming/pktio_stream_in.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "orv/logging/testsupport/recording_logsystem.h"
#include "orv/testing/fifo_fill.h"
#include "orv/testing/unread_terminal.h"
#include "orv/testsupport/case_name.h"
#include "orv/testsupport/wait_until.h"
#include "part_taking_dispatcher.h"
#include "scripted_adapter.h"
#include "simulated_clock_adapter.h"
#include "ts_test_files.h"
#include "tspacket_streaming/max_rate_adapter.h"
#include "tspacket_streaming/packet_dispatcher.h"
#include "tspacket_streaming/pcr_rate_adapter.h"

namespace {

using namespace Orv::Testing;
using Orv::Utils::PacketDispatcher;
using Orv::Utils::PktioStreamIn;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

constexpr uint32_t Tsiidx = 3;
constexpr uint32_t RoutedPid = 0x100;
constexpr uint32_t OtherPid = 0x200;
constexpr uint32_t PacedBatch = 100;  // the PCR adapter's 100th release of a batch waits

// Tells the test how many pacing sleeps have begun; gated, a sleep lasts
// until the test opens the gate instead.
struct SleepProbe {
    std::mutex mutex;
    std::condition_variable changed;
    uint32_t sleeps = 0;
    bool gated = false;
    bool gateOpen = false;

    // True when the sleep is the test's to end.
    bool enter()
    {
        std::unique_lock<std::mutex> lock(mutex);
        ++sleeps;
        changed.notify_all();
        changed.wait_for(lock, std::chrono::seconds(10), [this] { return !gated || gateOpen; });
        return gated;
    }
    bool waitForSleeps(uint32_t count)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [&] { return sleeps >= count; });
    }
    void openGate()
    {
        std::lock_guard<std::mutex> lock(mutex);
        gateOpen = true;
        changed.notify_all();
    }
};

// The PCR adapter on a simulated clock, which stands still, so that every
// batch sleeps its whole 100 packet intervals; the sleeps are real, and
// interruptible as the program's are, so the test can act while one lasts.
class SleepingClockAdapter : public SimulatedClockAdapter {
public:
    explicit SleepingClockAdapter(std::shared_ptr<SleepProbe> probe)
        : m_Probe(std::move(probe))
    {
    }

protected:
    void sleep(const timespec& request) override
    {
        if (!m_Probe->enter()) {
            Orv::Utils::PCRRateAdapter::sleep(request);
        }
    }

private:
    std::shared_ptr<SleepProbe> m_Probe;
};

bool finishesWithin10s(std::future<void>& work)
{
    return work.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
}

// Releases what it holds in runs of runLength packets, the rest with the
// last one, as the PCR adapter releases a batch at once.
class RunAdapter : public Orv::Utils::IRateAdapter {
public:
    explicit RunAdapter(uint32_t runLength)
        : m_RunLength(runLength)
    {
    }

    int bufferPacket(const Orv::Ts::TSPacket& /*newest*/, bool lastPacket) override
    {
        if (++m_Held < m_RunLength && !lastPacket) {
            return 0;
        }
        const int release = static_cast<int>(m_Held);
        m_Held = 0;
        return release;
    }
    uint32_t getBufferSize() override { return m_RunLength; }
    void delayPacket() override {}

private:
    uint32_t m_RunLength;
    uint32_t m_Held = 0;
};

// A FIFO that the test holds open for reading and never reads.
bool isFull(int reader)
{
    const std::optional<FifoFill> fill = fifoFill(reader);
    return fill && fill->full();
}

class PktioStreamInTest : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        m_Sink = installRecordingLogsystem();
        m_File = path("input.ts");
        m_Device = path("pktio");
        m_Dispatcher = std::make_unique<PacketDispatcher>(m_Device);
    }

    // Packets alternate between RoutedPid and OtherPid; serials count from 0.
    std::vector<PacketBytes> writeInput(uint32_t packets, size_t trailingBytes = 0)
    {
        std::vector<PacketBytes> written;
        for (uint32_t serial = 0; serial < packets; ++serial) {
            written.push_back(packetBytes(serial % 2 == 0 ? RoutedPid : OtherPid, serial));
        }
        writeFile(m_File, written, trailingBytes);
        return written;
    }

    // Like writeInput, with the PCRs of packets 0 and 2 (RoutedPid) giving a
    // packet interval of intervalTicks.
    void writePacedInput(uint32_t packets, uint64_t intervalTicks)
    {
        std::vector<PacketBytes> written;
        for (uint32_t serial = 0; serial < packets; ++serial) {
            const std::optional<uint64_t> pcr =
                serial == 0 || serial == 2 ? std::optional<uint64_t>(serial * intervalTicks) : std::nullopt;
            written.push_back(packetBytes(serial % 2 == 0 ? RoutedPid : OtherPid, serial, pcr));
        }
        writeFile(m_File, written);
    }

    std::unique_ptr<PktioStreamIn> makeSleepingStream()
    {
        return makeStream(std::make_unique<SleepingClockAdapter>(m_Sleeps));
    }

    std::unique_ptr<PktioStreamIn> makeStream(std::unique_ptr<Orv::Utils::IRateAdapter> adapter,
                                              uint32_t tsiidx = Tsiidx)
    {
        return std::make_unique<PktioStreamIn>(m_File, tsiidx, std::move(adapter), *m_Dispatcher);
    }

    std::unique_ptr<PktioStreamIn> makeScriptedStream(bool holdUntilLast)
    {
        return makeStream(std::make_unique<ScriptedAdapter>(m_Probe, holdUntilLast));
    }

    size_t threadLines(const std::string& prefix)
    {
        size_t found = 0;
        for (const LogLine& line : m_Sink->lines()) {
            found += line.text.rfind(prefix, 0) == 0 ? 1 : 0;
        }
        return found;
    }

    // The deadline only catches a hang: a sanitizer on a busy machine is slow.
    bool waitForStreamEnd(uint32_t tsiidx = Tsiidx)
    {
        const std::string line =
            "Stopping packet stream thread for TSIIDX " + std::to_string(tsiidx) + " with file " + m_File;
        return waitUntil([&] { return m_Sink->count(spdlog::level::debug, line) == 1; }, std::chrono::seconds(60));
    }

    // Destroys the stream on another thread while its thread waits at the
    // gate, and opens the gate once the destruction has begun.
    void destroyHeldAtGate(std::unique_ptr<PktioStreamIn>& stream)
    {
        std::thread destroyer([&] { stream.reset(); });
        const bool begun = waitUntil([&] { return m_Sink->count(spdlog::level::debug, "Destroy PktioStreamIn") == 1; });
        m_Probe->openGate();
        destroyer.join();
        ASSERT_TRUE(begun);
    }

    // The serials of the records written, each checked for its TSIIDX header.
    std::vector<uint32_t> recordedSerials(uint32_t tsiidx = Tsiidx)
    {
        const std::vector<uint8_t> bytes = readBytes(m_Device);
        EXPECT_EQ(bytes.size() % RecordSize, 0u);
        std::vector<uint32_t> serials;
        for (size_t record = 0; record + RecordSize <= bytes.size(); record += RecordSize) {
            EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + record, bytes.begin() + record + 4),
                      (std::vector<uint8_t>{static_cast<uint8_t>(tsiidx), 0, 0, 0}));
            serials.push_back(serialOf(&bytes[record + 4]));
        }
        return serials;
    }

    std::shared_ptr<RecordingSink> m_Sink;
    std::shared_ptr<AdapterProbe> m_Probe = std::make_shared<AdapterProbe>();
    std::shared_ptr<SleepProbe> m_Sleeps = std::make_shared<SleepProbe>();
    std::string m_File;
    std::string m_Device;
    std::unique_ptr<PacketDispatcher> m_Dispatcher;
};

struct FileCase {
    const char* name;
    uint32_t packets;
    size_t trailingBytes;
};

class PktioStreamInFileTest : public PktioStreamInTest, public ::testing::WithParamInterface<FileCase> {};

// A trailing partial packet is dropped, and the packet before it is offered
// as the last one: the look-ahead reaches a whole packet.
TEST_P(PktioStreamInFileTest, OffersEveryCompletePacketAndFlagsTheLastOne)
{
    const FileCase& c = GetParam();
    const std::vector<PacketBytes> written = writeInput(c.packets, c.trailingBytes);
    // The first route starts the thread; the gate holds its first offer until
    // the second PID is routed, so no packet is released before it passes.
    m_Probe->gateAt = c.packets > 0 ? 1 : 0;
    std::unique_ptr<PktioStreamIn> stream = makeScriptedStream(false);
    stream->routePid(RoutedPid);
    if (c.packets > 0) {
        ASSERT_TRUE(m_Probe->waitAtGate());
    }
    stream->routePid(OtherPid);
    m_Probe->openGate();
    ASSERT_TRUE(waitForStreamEnd());

    std::vector<bool> expectedFlags(c.packets, false);
    if (c.packets > 0) {
        expectedFlags.back() = true;
    }
    EXPECT_EQ(m_Probe->offers(), expectedFlags);
    const std::vector<uint8_t> bytes = readBytes(m_Device);
    ASSERT_EQ(bytes.size(), c.packets * RecordSize);
    for (uint32_t packet = 0; packet < c.packets; ++packet) {
        const uint8_t* record = &bytes[packet * RecordSize];
        EXPECT_EQ(std::vector<uint8_t>(record, record + 4), (std::vector<uint8_t>{Tsiidx, 0, 0, 0}));
        EXPECT_TRUE(std::equal(written[packet].begin(), written[packet].end(), record + 4)) << "packet " << packet;
    }
    EXPECT_EQ(threadLines("Starting stream thread. Streaming packets from file " + m_File + " to TSIIDX 3"), 1u);
}

INSTANTIATE_TEST_SUITE_P(Files, PktioStreamInFileTest,
                         ::testing::Values(FileCase{"Empty", 0, 0}, FileCase{"OnePacket", 1, 0},
                                           FileCase{"WholePackets", 7, 0}, FileCase{"PartialTail", 7, 100},
                                           FileCase{"OneByteTail", 7, 1}, FileCase{"LongestTail", 7, 187},
                                           FileCase{"OnlyPartial", 0, 100}),
                         Orv::Testing::caseName);

// The PCR adapter holds a file without PCRs until its last packet; with a
// partial tail that packet is still the last complete one.
TEST_F(PktioStreamInTest, PcrModeSendsEveryCompletePacketOfAFileWithPartialTail)
{
    writeInput(40, 50);
    std::unique_ptr<PktioStreamIn> stream = makeStream(std::make_unique<Orv::Utils::PCRRateAdapter>());
    stream->routePid(RoutedPid);
    ASSERT_TRUE(waitForStreamEnd());
    EXPECT_EQ(recordedSerials().size(), 20u);
}

TEST_F(PktioStreamInTest, SendsOnlyRoutedPidsInFileOrder)
{
    writeInput(10);
    std::unique_ptr<PktioStreamIn> stream = makeStream(std::make_unique<Orv::Utils::MaxRateAdapter>());
    stream->routePid(RoutedPid);
    ASSERT_TRUE(waitForStreamEnd());
    EXPECT_THAT(recordedSerials(), ElementsAre(0, 2, 4, 6, 8));
}

TEST_F(PktioStreamInTest, PidRemovedWhileItsPacketsAreHeldIsNotSent)
{
    writeInput(10);
    m_Probe->gateAt = 10;
    std::unique_ptr<PktioStreamIn> stream = makeScriptedStream(true);
    stream->routePid(RoutedPid);
    stream->routePid(OtherPid);
    ASSERT_TRUE(m_Probe->waitAtGate());
    stream->stopRoutePid(OtherPid);
    m_Probe->openGate();
    ASSERT_TRUE(waitForStreamEnd());
    EXPECT_THAT(recordedSerials(), ElementsAre(0, 2, 4, 6, 8));
}

// Unrouted packets are paced like all others; they are only not written.
TEST_F(PktioStreamInTest, AllPidsRemovedAfterStartSendsNothingButReadsToTheEnd)
{
    writeInput(10);
    m_Probe->gateAt = 1;
    std::unique_ptr<PktioStreamIn> stream = makeScriptedStream(false);
    stream->routePid(RoutedPid);
    ASSERT_TRUE(m_Probe->waitAtGate());
    stream->stopRoutePid(RoutedPid);
    m_Probe->openGate();
    ASSERT_TRUE(waitForStreamEnd());
    EXPECT_TRUE(recordedSerials().empty());
    EXPECT_EQ(m_Probe->offers().size(), 10u);
    EXPECT_EQ(m_Probe->delayCount(), 10u);
}

TEST_F(PktioStreamInTest, SecondRouteStartsNoSecondThread)
{
    writeInput(4);
    std::unique_ptr<PktioStreamIn> stream = makeStream(std::make_unique<Orv::Utils::MaxRateAdapter>());
    stream->routePid(RoutedPid);
    stream->routePid(RoutedPid);
    stream->routePid(OtherPid);
    ASSERT_TRUE(waitForStreamEnd());
    stream.reset();
    EXPECT_EQ(threadLines("Starting stream thread."), 1u);
}

TEST_F(PktioStreamInTest, RouteAfterTheEndChangesOnlyTheFilter)
{
    writeInput(4);
    std::unique_ptr<PktioStreamIn> stream = makeStream(std::make_unique<Orv::Utils::MaxRateAdapter>());
    stream->routePid(RoutedPid);
    ASSERT_TRUE(waitForStreamEnd());
    stream->routePid(OtherPid);
    stream.reset();
    EXPECT_THAT(recordedSerials(), ElementsAre(0, 2));
    EXPECT_EQ(threadLines("Starting stream thread."), 1u);
}

TEST_F(PktioStreamInTest, StreamThatNeverRanIsDestroyedWithoutThread)
{
    writeInput(4);
    makeStream(std::make_unique<Orv::Utils::MaxRateAdapter>()).reset();
    const std::vector<std::string> lines = m_Sink->linesOf(std::this_thread::get_id());
    EXPECT_THAT(lines, ElementsAre("debug: Create PktioStreamIn", "debug: Destroy PktioStreamIn",
                                   "debug: Joined with PktioStreamIn streaming thread"));
    EXPECT_EQ(threadLines("Starting stream thread."), 0u);
}

TEST_F(PktioStreamInTest, DestructionStopsARunningStreamAfterItsBatch)
{
    writeInput(100000);
    m_Probe->gateAt = 5;
    std::unique_ptr<PktioStreamIn> stream = makeScriptedStream(false);
    stream->routePid(RoutedPid);
    ASSERT_TRUE(m_Probe->waitAtGate());
    destroyHeldAtGate(stream);
    EXPECT_EQ(m_Sink->count(spdlog::level::debug, "Joined with PktioStreamIn streaming thread"), 1u);
    EXPECT_LT(m_Probe->offers().size(), 100000u);
}

// The adapter answers the last offer with one release of the whole file; the
// destructor must not wait for that batch to be paced out.
TEST_F(PktioStreamInTest, DestructionLeavesAReleaseBatchAtTheNextPacket)
{
    constexpr uint32_t Packets = 50000;
    writeInput(Packets);
    m_Probe->gateAt = Packets;
    std::unique_ptr<PktioStreamIn> stream = makeScriptedStream(true);
    stream->routePid(RoutedPid);
    ASSERT_TRUE(m_Probe->waitAtGate());
    destroyHeldAtGate(stream);
    EXPECT_LT(m_Probe->delayCount(), Packets);
}

// A route change waits for no pacing sleep, and holds from the next released
// packet on: the change comes while the 100th packet waits for its release.
TEST_F(PktioStreamInTest, ARouteChangedDuringAPacingSleepHoldsFromTheNextReleasedPacket)
{
    constexpr uint32_t Packets = 3 * PacedBatch;
    writePacedInput(Packets, 27000);
    m_Sleeps->gated = true;
    std::unique_ptr<PktioStreamIn> stream = makeSleepingStream();
    stream->routePid(RoutedPid);
    ASSERT_TRUE(m_Sleeps->waitForSleeps(1));
    stream->routePid(OtherPid);
    stream->stopRoutePid(RoutedPid);
    m_Sleeps->openGate();
    ASSERT_TRUE(waitForStreamEnd());

    std::vector<uint32_t> expected;
    for (uint32_t serial = 0; serial < Packets; ++serial) {
        const bool routed = serial < PacedBatch - 1 ? serial % 2 == 0 : serial % 2 == 1;
        if (routed) {
            expected.push_back(serial);
        }
    }
    EXPECT_EQ(recordedSerials(), expected);
}

// A PCR step of almost a second between two PCRs two packets apart: every
// batch would wait 45 s. Neither a route change nor the destruction waits
// for that; the packet whose delay was cut short is not sent.
TEST_F(PktioStreamInTest, NeitherARouteChangeNorTheDestructionWaitsForAVeryLongPacingSleep)
{
    writePacedInput(2 * PacedBatch, 12150000);
    std::unique_ptr<PktioStreamIn> stream = makeSleepingStream();
    stream->routePid(RoutedPid);
    ASSERT_TRUE(m_Sleeps->waitForSleeps(1));
    std::future<void> routed = std::async(std::launch::async, [&] { stream->routePid(OtherPid); });
    EXPECT_TRUE(finishesWithin10s(routed));
    std::future<void> destroyed = std::async(std::launch::async, [&] { stream.reset(); });
    EXPECT_TRUE(finishesWithin10s(destroyed));

    std::vector<uint32_t> expected;
    for (uint32_t serial = 0; serial < PacedBatch - 1; serial += 2) {
        expected.push_back(serial);
    }
    EXPECT_EQ(recordedSerials(), expected);
}

TEST_F(PktioStreamInTest, MissingFileEndsTheStreamWithTheReadError)
{
    std::unique_ptr<PktioStreamIn> stream = makeStream(std::make_unique<Orv::Utils::MaxRateAdapter>());
    stream->routePid(RoutedPid);
    ASSERT_TRUE(waitForStreamEnd());
    const std::string text = "Stream of TSIIDX 3 stopped: IOErrorr: Unknown error occurred when reading from \"" +
                             m_File + "\"(../util/ts_fpga_emulator/src/tspacket_streaming/pktio_stream_in.cpp:";
    EXPECT_EQ(threadLines(text), 1u);
    EXPECT_TRUE(recordedSerials().empty());
}

// The device error ends that stream only; another stream, of another
// dispatcher, plays on.
TEST_F(PktioStreamInTest, WriteErrorIsLoggedOnceAndEndsOnlyItsStream)
{
    writeInput(20);
    PacketDispatcher full("/dev/full");
    PktioStreamIn failing(m_File, 7, std::make_unique<Orv::Utils::MaxRateAdapter>(), full);
    failing.routePid(RoutedPid);
    ASSERT_TRUE(waitForStreamEnd(7));
    EXPECT_EQ(threadLines("Stream of TSIIDX 7 stopped: IOErrorr: Failed writing TS packets to file: \"/dev/full\""),
              1u);
    std::unique_ptr<PktioStreamIn> healthy = makeStream(std::make_unique<Orv::Utils::MaxRateAdapter>());
    healthy->routePid(RoutedPid);
    ASSERT_TRUE(waitForStreamEnd());
    EXPECT_EQ(recordedSerials().size(), 10u);
}

struct ConcurrentCase {
    const char* name;
    uint32_t streams;
    uint32_t packets;    // of each stream's file
    uint32_t runLength;  // 0: the maximum-rate adapter
    bool fifo;           // the device a FIFO read by the test, else a regular file
};

class PktioStreamInConcurrencyTest : public PktioStreamInTest, public ::testing::WithParamInterface<ConcurrentCase> {
protected:
    std::unique_ptr<Orv::Utils::IRateAdapter> adapter() const
    {
        if (GetParam().runLength == 0) {
            return std::make_unique<Orv::Utils::MaxRateAdapter>();
        }
        return std::make_unique<RunAdapter>(GetParam().runLength);
    }
};

// Records of concurrent streams interleave whole, each stream's run of
// records at the device with the others' at most: every record belongs to one
// stream, comes in that stream's file order, and none is lost.
TEST_P(PktioStreamInConcurrencyTest, StreamsWriteWholeRecordsEachInFileOrderAndLoseNone)
{
    const ConcurrentCase& c = GetParam();
    std::vector<PacketBytes> packets;
    for (uint32_t serial = 0; serial < c.packets; ++serial) {
        packets.push_back(packetBytes(RoutedPid, serial));
    }
    writeFile(m_File, packets);
    const std::string device = c.fifo ? makeFifo("pktio.fifo") : m_Device;
    std::vector<uint8_t> bytes;
    std::unique_ptr<FifoReader> reader;
    if (c.fifo) {
        reader = std::make_unique<FifoReader>(device, appendingTo(bytes));
        m_Dispatcher = std::make_unique<PacketDispatcher>(device);
    }
    std::vector<std::unique_ptr<PktioStreamIn>> streams;
    for (uint32_t tsiidx = 1; tsiidx <= c.streams; ++tsiidx) {
        streams.push_back(makeStream(adapter(), tsiidx));
    }
    for (const std::unique_ptr<PktioStreamIn>& stream : streams) {
        stream->routePid(RoutedPid);
    }
    bool ended = true;
    for (uint32_t tsiidx = 1; tsiidx <= c.streams; ++tsiidx) {
        ended = ended && waitForStreamEnd(tsiidx);
    }
    streams.clear();
    m_Dispatcher.reset();  // the end of the FIFO for its reader
    if (c.fifo) {
        ASSERT_TRUE(reader->drain());
    } else {
        bytes = readBytes(device);
    }
    ASSERT_TRUE(ended);

    ASSERT_EQ(bytes.size(), c.streams * c.packets * RecordSize);
    std::vector<uint32_t> next(c.streams + 1, 0);
    for (size_t record = 0; record < bytes.size(); record += RecordSize) {
        const uint32_t tsiidx = bytes[record];
        ASSERT_TRUE(tsiidx >= 1 && tsiidx <= c.streams) << "record " << record / RecordSize;
        ASSERT_TRUE(std::equal(packets[next[tsiidx]].begin(), packets[next[tsiidx]].end(), &bytes[record + 4]))
            << "record " << record / RecordSize;
        ++next[tsiidx];
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, PktioStreamInConcurrencyTest,
                         ::testing::Values(ConcurrentCase{"TwoAtMaxRateIntoAFile", 2, 5000, 0, false},
                                           ConcurrentCase{"EightAtMaxRateIntoAFifo", 8, 1500, 0, true},
                                           ConcurrentCase{"EightInRunsIntoAFifo", 8, 1500, 37, true},
                                           ConcurrentCase{"SixteenInLongRunsIntoAFile", 16, 1000, 250, false}),
                         Orv::Testing::caseName);

// One release of the whole file is one run at the device; the route changes
// while the run is under way and holds from the next released packet on,
// without waiting for the run to end.
TEST_F(PktioStreamInTest, ARouteChangedInTheMiddleOfARunHoldsFromTheNextReleasedPacket)
{
    writeInput(10);
    m_Probe->delayGateAt = 5;
    std::unique_ptr<PktioStreamIn> stream = makeScriptedStream(true);
    stream->routePid(RoutedPid);
    ASSERT_TRUE(m_Probe->waitAtGate());
    stream->stopRoutePid(RoutedPid);
    stream->routePid(OtherPid);
    m_Probe->openGate();
    ASSERT_TRUE(waitForStreamEnd());
    EXPECT_THAT(recordedSerials(), ElementsAre(0, 2, 5, 7, 9));
}

enum class Stall {
    DataFifoWithoutReader,
    DataFifoNeverRead,
    TerminalNeverRead,
    TsFifoWithoutWriter,
};

struct StallCase {
    const char* name;
    Stall stall;
};

class PktioStreamInStallTest : public PktioStreamInTest, public ::testing::WithParamInterface<StallCase> {};

// Two streams on a device or a file that stalls them: one waits for the
// stall to end, the other behind it for the device's turn, or for its own
// file. The destruction of either ends its wait at once; what the device
// took is whole records.
TEST_P(PktioStreamInStallTest, DestroyingAStalledStreamEndsItsWaitAtOnce)
{
    const Stall stall = GetParam().stall;
    std::unique_ptr<Orv::Testing::UnreadTerminal> terminal;
    int reader = -1;
    if (stall == Stall::TsFifoWithoutWriter) {
        m_File = makeFifo("input.fifo");
    } else {
        writeInput(3000);
        std::string device = makeFifo("pktio.fifo");
        if (stall == Stall::TerminalNeverRead) {
            terminal = std::make_unique<Orv::Testing::UnreadTerminal>();
            device = terminal->path();
        } else if (stall == Stall::DataFifoNeverRead) {
            reader = ::open(device.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        }
        m_Dispatcher = std::make_unique<PacketDispatcher>(device);
    }
    std::unique_ptr<PktioStreamIn> first = makeScriptedStream(false);
    std::unique_ptr<PktioStreamIn> second = makeScriptedStream(false);
    first->routePid(RoutedPid);
    second->routePid(RoutedPid);
    if (stall == Stall::DataFifoNeverRead) {
        ASSERT_TRUE(waitUntil([&] { return isFull(reader); }));
    } else if (stall == Stall::TerminalNeverRead) {
        ASSERT_TRUE(waitUntil([&] { return terminal->isFull(); }));
    } else if (stall == Stall::DataFifoWithoutReader) {
        ASSERT_TRUE(waitUntil([&] { return m_Probe->offers().size() >= 2; }));
    }
    std::future<void> secondGone = std::async(std::launch::async, [&] { second.reset(); });
    EXPECT_TRUE(finishesWithin10s(secondGone));
    std::future<void> firstGone = std::async(std::launch::async, [&] { first.reset(); });
    EXPECT_TRUE(finishesWithin10s(firstGone));
    if (reader != -1) {
        int pending = 0;
        EXPECT_EQ(::ioctl(reader, FIONREAD, &pending), 0);
        EXPECT_EQ(pending % RecordSize, 0u);
        ::close(reader);
    }
}

INSTANTIATE_TEST_SUITE_P(Stalls, PktioStreamInStallTest,
                         ::testing::Values(StallCase{"DataFifoWithoutReader", Stall::DataFifoWithoutReader},
                                           StallCase{"DataFifoNeverRead", Stall::DataFifoNeverRead},
                                           StallCase{"TerminalNeverRead", Stall::TerminalNeverRead},
                                           StallCase{"TsFifoWithoutWriter", Stall::TsFifoWithoutWriter}),
                         Orv::Testing::caseName);

// The device took part of a record and nothing more: the stop gives that
// record up, and the warning counts it apart.
TEST_F(PktioStreamInTest, ARecordGivenUpPartWayIsToldApartInTheWarning)
{
    writeInput(20);
    const std::string fifo = makeFifo("pktio.fifo");
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    auto device = std::make_unique<PartTakingDispatcher>(fifo, 3);
    PartTakingDispatcher& partTaking = *device;
    m_Dispatcher = std::move(device);
    std::unique_ptr<PktioStreamIn> stream = makeStream(std::make_unique<Orv::Utils::MaxRateAdapter>());
    stream->routePid(RoutedPid);
    ASSERT_TRUE(partTaking.waitForRefusal());
    stream.reset();
    EXPECT_EQ(threadLines("Dropped 1 record(s) of TSIIDX 3: the packet-I/O data device did not take them before the "
                          "stream ended, 1 of them taken only in part"),
              1u);
    ::close(reader);
}

}  // namespace
