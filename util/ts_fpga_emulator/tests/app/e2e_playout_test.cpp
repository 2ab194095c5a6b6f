// Playing TS files through the real binary, driven through the tables.
#include <sys/stat.h>

#include <algorithm>
#include <cstddef>
#include <mutex>
#include <sstream>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "orv/testing/fifo_reader.h"
#include "orv/testing/record_assembler.h"
#include "orv/testsupport/wait_until.h"

#include "emulator_e2e_test.h"

namespace {

using Orv::Testing::FifoReader;
using Orv::Tools::PktioRecordCheck;
using ::testing::HasSubstr;

constexpr uint32_t Pid = 0x101;
constexpr uint32_t OtherPid = 0x102;

class PlayoutTest : public EmulatorE2eTest {
protected:
    // Every record of the data file, after tarquel has ended.
    void expectExactly(const std::vector<std::pair<uint32_t, std::string>>& inputsAndFiles, uint32_t pid)
    {
        PktioRecordCheck check(m_Data);
        for (const auto& [input, file] : inputsAndFiles) {
            check.expect(tsiidxOf(input), file, {pid});
        }
        std::ostringstream summary;
        check.printSummary(summary);
        EXPECT_TRUE(check.matches()) << summary.str();
    }

    // An input with a route of Pid, played to the end of its file; its two
    // entries are written before tarquel starts or once it watches the tables.
    void playOneInput(uint32_t input, bool inTablesAtStart)
    {
        const std::string ts = writeTs("a.ts", 3000);
        const std::vector<std::string> args = {pair(uriOf(input), ts)};
        if (inTablesAtStart) {
            addInput(input);
            addRoute(input, Pid);
            start(args);
        } else {
            startReady(args);
            addInput(input);
            addRoute(input, Pid);
        }
        ASSERT_TRUE(waitForRecords(routedPackets(ts, Pid).size())) << m_Tarquel.standardOutput();
        stopWith(SIGTERM);
        expectExactly({{input, ts}}, Pid);
        const std::string tsiidx = std::to_string(tsiidxOf(input));
        EXPECT_THAT(m_Tarquel.standardOutput(),
                    ::testing::AllOf(
                        HasSubstr("[info] Detected added input TS: " + uriOf(input) + " @ TSIIDX " + tsiidx + "\n"),
                        HasSubstr("[info] Detected added CPU route of PID 257 from TSIIDX " + tsiidx + "\n")));
    }
};

TEST_F(PlayoutTest, WritesTheRoutedPidOfAnInputBehindItsTsiidxInFileOrder)
{
    playOneInput(1, false);
}

TEST_F(PlayoutTest, PlaysAnInputAndItsRouteThatWereInTheTablesAtStart)
{
    playOneInput(5, true);
}

TEST_F(PlayoutTest, ReplaysARouteThatCameBeforeItsInput)
{
    const std::string ts = writeTs("a.ts", 3000);
    startReady({pair(uriOf(2), ts)});
    addRoute(2, Pid);
    ASSERT_TRUE(waitForOutput("Detected added CPU route of PID 257 from TSIIDX 12"));
    addInput(2);
    ASSERT_TRUE(waitForRecords(routedPackets(ts, Pid).size()));
    stopWith(SIGTERM);
    expectExactly({{2, ts}}, Pid);
}

TEST_F(PlayoutTest, PlaysTwoInputsFromTheirOwnFilesAtOnce)
{
    Orv::Tools::TsGeneratorConfig other;
    other.bitRate = 8000000;
    const std::string a = writeTs("a.ts", 20000);
    const std::string b = writeTs("b.ts", 20000, other);
    startReady({pair(uriOf(3), a), pair(uriOf(4), b)});
    addRoute(3, Pid);
    addRoute(4, Pid);
    addInput(3);
    addInput(4);
    ASSERT_TRUE(waitForRecords(routedPackets(a, Pid).size() + routedPackets(b, Pid).size()));
    stopWith(SIGTERM);
    expectExactly({{3, a}, {4, b}}, Pid);  // whole records, each stream in its own order
}

// The input that has no file, by absence from the list or by an empty path,
// is seen and ignored; the input added after them proves that their events
// have been handled, since the monitor thread handles events in order.
TEST_F(PlayoutTest, WritesNothingForAnInputWithoutAFile)
{
    const std::string ts = writeTs("a.ts", 1000);
    startReady({"--file_uri_pair=" + uriOf(2) + " ", pair(uriOf(3), ts)});
    addInput(1);
    addRoute(1, Pid);
    addInput(2);
    addRoute(2, Pid);
    addInput(3);
    addRoute(3, Pid);
    ASSERT_TRUE(waitForRecords(routedPackets(ts, Pid).size()));
    stopWith(SIGTERM);
    expectExactly({{3, ts}}, Pid);
    EXPECT_THAT(m_Tarquel.standardOutput(), HasSubstr("Detected added input TS: " + uriOf(1) + " @ TSIIDX 11"));
}

TEST_F(PlayoutTest, KeepsRunningWhenAStreamsFileIsMissing)
{
    const std::string missing = m_Dir.file("missing.ts");
    const std::string ts = writeTs("a.ts", 1000);
    startReady({pair(uriOf(1), missing), pair(uriOf(2), ts)});
    addInput(1);
    addRoute(1, Pid);
    ASSERT_TRUE(waitForOutput("Unknown error occurred when reading from \"" + missing + "\""));
    EXPECT_THAT(m_Tarquel.standardOutput(), HasSubstr("] [error] "));
    addInput(2);
    addRoute(2, Pid);
    ASSERT_TRUE(waitForRecords(routedPackets(ts, Pid).size()));
    stopWith(SIGTERM);
    expectExactly({{2, ts}}, Pid);
}

// Paced by the PCR of a fast stream: the same bytes in the same order.
TEST_F(PlayoutTest, PcrModeWritesTheSameRecords)
{
    Orv::Tools::TsGeneratorConfig fast;
    fast.bitRate = 40000000;
    const std::string ts = writeTs("a.ts", 6000, fast);
    startReady({"-m", pair(uriOf(1), ts)});
    addInput(1);
    addRoute(1, Pid);
    ASSERT_TRUE(waitForRecords(routedPackets(ts, Pid).size()));
    stopWith(SIGINT);
    expectExactly({{1, ts}}, Pid);
}

// The packets of the records that a FIFO reader hands over, in order.
class ReceivedPackets {
public:
    void take(const uint8_t* data, std::size_t size)
    {
        const std::lock_guard<std::mutex> lock(m_Mutex);
        m_Records.add(data, size, [this](const uint8_t* records, std::size_t count) {
            for (const uint8_t* record = records; record != records + count * PktioRecordCheck::RecordSize;
                 record += PktioRecordCheck::RecordSize) {
                m_Packets.emplace_back();
                std::copy(record + (PktioRecordCheck::RecordSize - PktioRecordCheck::PacketSize),
                          record + PktioRecordCheck::RecordSize, m_Packets.back().begin());
            }
        });
    }
    Packets packets() const
    {
        const std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Packets;
    }

private:
    mutable std::mutex m_Mutex;
    Orv::Testing::RecordAssembler m_Records;
    Packets m_Packets;
};

// A reader of the data FIFO that hands every record to received.
FifoReader readInto(const std::string& fifo, ReceivedPackets& received)
{
    return FifoReader(fifo, [&received](const uint8_t* data, std::size_t size) {
        received.take(data, size);
        return true;
    });
}

TEST_F(PlayoutTest, RemovedInputEndsItsStreamAndComesBackFromTheStart)
{
    ASSERT_EQ(::mkfifo(m_Data.c_str(), 0600), 0);
    // Held back, the reader lets the stream be caught in the middle of its file.
    ReceivedPackets received;
    FifoReader reader = readInto(m_Data, received);
    const std::string ts = writeTs("a.ts", 30000);
    const Packets routed = routedPackets(ts, Pid);
    startReady({pair(uriOf(1), ts)});
    addInput(1);
    const uint32_t route = addRoute(1, Pid);
    ASSERT_TRUE(Orv::Testing::waitUntil([&] { return reader.records() >= 100; }));

    // Held back, the FIFO fills and the stream blocks in mid-file; the
    // removal waits for it, and the reader lets it finish its record.
    reader.pause();
    removeInput(1);
    removeRoute(route);
    reader.resume();
    // Only once both removals are seen may the entries come back, or the
    // monitors could miss the gap.
    ASSERT_TRUE(waitForOutput("Detected removed input TS: " + uriOf(1) + " @ TSIIDX 11"));
    ASSERT_TRUE(waitForOutput("Detected removed CPU route of PID 257 from TSIIDX 11"));
    addInput(1);
    addRoute(1, Pid);
    // The second play has ended once more records than the file's have come
    // and the last is the file's last.
    ASSERT_TRUE(Orv::Testing::waitUntil([&] {
        const Packets got = received.packets();
        return got.size() > routed.size() && got.back() == routed.back();
    })) << reader.records()
        << " of " << routed.size() << "\n"
        << m_Tarquel.standardOutput();
    stopWith(SIGTERM);

    // Every packet carries its index, so the first packet of the file marks
    // where the second play begins.
    const Packets got = received.packets();
    const auto secondPlay = std::find(got.begin() + 1, got.end(), routed.front());
    ASSERT_NE(secondPlay, got.end());
    EXPECT_LT(secondPlay - got.begin(), static_cast<std::ptrdiff_t>(routed.size())) << "stopped in mid-file";
    EXPECT_TRUE(std::equal(got.begin(), secondPlay, routed.begin())) << "the first play: a prefix of the file";
    EXPECT_TRUE(std::equal(secondPlay, got.end(), routed.begin(), routed.end())) << "the second: all of it";
}

// A file of one PID: all but the tables' packets are records of it.
Orv::Tools::TsGeneratorConfig onlyPid()
{
    Orv::Tools::TsGeneratorConfig config;
    config.pcrPid = Pid;
    config.pids = {Pid};
    return config;
}

// Once the last routed packet of the file has come, every record is in;
// then tarquel ends and they must be the file's, all of them, in order.
void expectEveryRoutedPacket(FifoReader& reader, const ReceivedPackets& received, const Packets& routed,
                             const std::string& log)
{
    reader.allowUpTo(UINT64_MAX);
    EXPECT_TRUE(Orv::Testing::waitUntil([&] {
        const Packets got = received.packets();
        return !got.empty() && got.back() == routed.back();
    })) << reader.records()
        << " of " << routed.size() << "\n"
        << log;
    const Packets got = received.packets();
    EXPECT_EQ(got.size(), routed.size());
    EXPECT_TRUE(got == routed) << "the routed packets of the file, in order";
}

// Each flip of OUT_ROUTE is logged as the CPU route removed and added again.
// The reader takes a few hundred records after each, so that the stream
// writes while the next flip is handled, and the file lasts through all.
TEST_F(PlayoutTest, APidWhoseOutputRouteTogglesLosesNoRecord)
{
    constexpr uint32_t Toggles = 200;
    constexpr size_t RecordsPerToggle = 300;
    ASSERT_EQ(::mkfifo(m_Data.c_str(), 0600), 0);
    ReceivedPackets received;
    FifoReader reader = readInto(m_Data, received);
    reader.allowUpTo(RecordsPerToggle);
    const std::string ts = writeTs("a.ts", (Toggles + 10) * RecordsPerToggle, onlyPid());
    const Packets routed = routedPackets(ts, Pid);
    ASSERT_GT(routed.size(), (Toggles + 1) * RecordsPerToggle) << "the file outlasts the flips";
    startReady({pair(uriOf(1), ts)});
    // The input first: a route seen before it would be logged a second time
    // when its stream comes, and the flips count the route's lines.
    addInput(1);
    ASSERT_TRUE(waitForOutput("Detected added input TS: " + uriOf(1) + " @ TSIIDX 11"));
    const uint32_t route = addRoute(1, Pid);
    ASSERT_TRUE(waitForOutput("Detected added CPU route of PID 257 from TSIIDX 11"));
    EXPECT_EQ(m_Tarquel.toggleOutputRoute(route, tsiidxOf(1), Pid, Toggles,
                                          [&](uint32_t flips) { reader.allowUpTo((flips + 1) * RecordsPerToggle); }),
              Toggles);
    expectEveryRoutedPacket(reader, received, routed, m_Tarquel.standardOutput());
    stopWith(SIGTERM);
}

// Make before break: a second entry routes the PID, then the first is
// cleared while the stream is in the middle of its file.
TEST_F(PlayoutTest, ClearingOneOfTwoRoutesOfAPidKeepsItsRecordsComing)
{
    ASSERT_EQ(::mkfifo(m_Data.c_str(), 0600), 0);
    ReceivedPackets received;
    FifoReader reader = readInto(m_Data, received);
    reader.allowUpTo(100);
    const std::string ts = writeTs("a.ts", 20000, onlyPid());
    const Packets routed = routedPackets(ts, Pid);
    startReady({pair(uriOf(1), ts)});
    addInput(1);
    ASSERT_TRUE(waitForOutput("Detected added input TS: " + uriOf(1) + " @ TSIIDX 11"));
    const uint32_t first = addRoute(1, Pid);
    ASSERT_TRUE(Orv::Testing::waitUntil([&] { return reader.records() == 100; }));
    m_Tarquel.addRoute(first + 1, tsiidxOf(1), Pid, true);
    ASSERT_TRUE(m_Tarquel.waitForOutput("Detected added CPU route of PID 257 from TSIIDX 11", 2));
    removeRoute(first);
    ASSERT_TRUE(waitForOutput("Detected removed CPU route of PID 257 from TSIIDX 11"));
    expectEveryRoutedPacket(reader, received, routed, m_Tarquel.standardOutput());
    stopWith(SIGTERM);
}

// Two inputs share a TSIIDX: the second is ignored while the first plays,
// and gets the TSIIDX, with its route, once the first is removed.
TEST_F(PlayoutTest, TheIgnoredInputOfATsiidxPlaysOnceThePlayingOneGoes)
{
    Orv::Tools::TsGeneratorConfig other;
    other.bitRate = 8000000;
    const std::string a = writeTs("a.ts", 3000);
    const std::string b = writeTs("b.ts", 3000, other);
    Packets routed = routedPackets(a, Pid);
    const Packets ofB = routedPackets(b, Pid);
    startReady({pair(uriOf(1), a), pair(uriOf(2), b)});
    addRoute(1, Pid);
    addInput(1);
    m_Tarquel.addInput(2, tsiidxOf(1));
    ASSERT_TRUE(waitForOutput("Ignoring added input TS: " + uriOf(2) + " @ TSIIDX 11"));
    ASSERT_TRUE(waitForRecords(routed.size()));
    removeInput(1);
    routed.insert(routed.end(), ofB.begin(), ofB.end());
    ASSERT_TRUE(waitForRecords(routed.size())) << m_Tarquel.standardOutput();
    stopWith(SIGTERM);
    const PktioRecordCheck check(m_Data);
    EXPECT_EQ(check.trailingBytes(), 0U);
    EXPECT_TRUE(check.packetsOf(tsiidxOf(1)) == routed) << "the first file, then all of the second";
}

}  // namespace
