// What is at the other end of a FIFO, or is not there, must neither hold up
// the table watch nor the exit: the real binary with a data device and a TS
// file that are FIFOs made by the test.
#include <sys/stat.h>

#include <cstddef>
#include <fstream>
#include <memory>
#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "orv/testing/fifo_reader.h"
#include "orv/testing/unread_terminal.h"
#include "orv/testsupport/wait_until.h"

#include "emulator_e2e_test.h"

namespace {

using Orv::Testing::FifoReader;
using Orv::Tools::PktioRecordCheck;

constexpr uint32_t Pid = 0x101;

class StallTest : public EmulatorE2eTest {
protected:
    void SetUp() override
    {
        EmulatorE2eTest::SetUp();
        ASSERT_EQ(::mkfifo(m_Data.c_str(), 0600), 0);
    }

    void expectRecords(uint32_t input, const std::string& ts)
    {
        PktioRecordCheck check(m_Received);
        check.expect(tsiidxOf(input), ts, {Pid});
        std::ostringstream summary;
        check.printSummary(summary);
        EXPECT_TRUE(check.matches()) << summary.str();
    }

    // Reads the data FIFO into m_Received.
    std::unique_ptr<FifoReader> readData()
    {
        return std::make_unique<FifoReader>(m_Data, [this](const uint8_t* data, std::size_t size) {
            m_Copy.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
            m_Copy.flush();
            return true;
        });
    }

    std::string m_Received = m_Dir.file("received");
    std::ofstream m_Copy{m_Received, std::ios::binary | std::ios::trunc};
};

// Starting tarquel before the reader of its data FIFO is a normal way to use
// it: the tables are watched meanwhile, and the exit does not wait for one.
// The stream may or may not have come to its first record by then.
TEST_F(StallTest, ADataFifoWithoutAReaderHoldsUpNeitherTheTableWatchNorTheExit)
{
    startReady({pair(uriOf(1), writeTs("a.ts", 3000))});
    addInput(1);
    addRoute(1, Pid);
    ASSERT_TRUE(waitForOutput("Detected added CPU route of PID 257 from TSIIDX 11"));
    EXPECT_THAT(stopAndTakeLogTail(SIGTERM),
                ::testing::AnyOf("", ::testing::HasSubstr("] [warning] Dropped 1 record(s) of TSIIDX 11: ")));
}

TEST_F(StallTest, RecordsWaitForAReaderThatComesLateAndArriveWholeInOrder)
{
    const std::string ts = writeTs("a.ts", 3000);
    startReady({pair(uriOf(1), ts)});
    addInput(1);
    addRoute(1, Pid);
    ASSERT_TRUE(waitForOutput("Detected added CPU route of PID 257 from TSIIDX 11"));
    const std::unique_ptr<FifoReader> reader = readData();
    ASSERT_TRUE(Orv::Testing::waitUntil([&] { return reader->records() >= routedPackets(ts, Pid).size(); }));
    stopWith(SIGTERM);
    expectRecords(1, ts);
}

// The input whose FIFO has no writer waits in its own thread; the other
// input plays.
TEST_F(StallTest, ATsFifoWithoutAWriterHoldsUpNoOtherInputNorTheExit)
{
    const std::string fifo = m_Dir.file("silent.ts");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string ts = writeTs("b.ts", 3000);
    const std::unique_ptr<FifoReader> reader = readData();
    startReady({pair(uriOf(1), fifo), pair(uriOf(2), ts)});
    addInput(1);
    addRoute(1, Pid);
    ASSERT_TRUE(waitForOutput("Detected added CPU route of PID 257 from TSIIDX 11"));
    addInput(2);
    addRoute(2, Pid);
    ASSERT_TRUE(Orv::Testing::waitUntil([&] { return reader->records() >= routedPackets(ts, Pid).size(); }));
    stopWith(SIGTERM);
    expectRecords(2, ts);
}

// A reader that keeps the FIFO open but takes nothing more makes the stream
// wait; the table watch goes on, and the exit drops the record that waits.
TEST_F(StallTest, AReaderThatStopsReadingHoldsUpNeitherTheTableWatchNorTheExit)
{
    const std::string ts = writeTs("a.ts", 30000);
    const std::unique_ptr<FifoReader> reader = readData();
    startReady({pair(uriOf(1), ts), pair(uriOf(2), writeTs("b.ts", 100))});
    addInput(1);
    const uint32_t route = addRoute(1, Pid);
    ASSERT_TRUE(Orv::Testing::waitUntil([&] { return reader->records() >= 100; }));
    reader->pause();
    ASSERT_TRUE(Orv::Testing::waitUntil([&] { return reader->full(); }));
    removeRoute(route);
    EXPECT_TRUE(waitForOutput("Detected removed CPU route of PID 257 from TSIIDX 11"));
    addInput(2);
    EXPECT_TRUE(waitForOutput("Detected added input TS: " + uriOf(2) + " @ TSIIDX 12"));
    stopDroppingARecordOf(1);

    ASSERT_TRUE(reader->drain());
    const PktioRecordCheck check(m_Received);
    EXPECT_EQ(check.trailingBytes(), 0U) << "only whole records";
    const Packets& got = check.packetsOf(tsiidxOf(1));
    const Packets routed = routedPackets(ts, Pid);
    ASSERT_LE(got.size(), routed.size());
    EXPECT_TRUE(std::equal(got.begin(), got.end(), routed.begin())) << "a prefix of the file";
}

// A terminal that nobody reads takes part of a record and then nothing: the
// table watch goes on, and the exit gives that record up after a short grace
// rather than waiting for its rest for good. The terminal may still take the
// rest within the grace, as it moves what it holds between its buffers.
TEST_F(StallTest, ATerminalThatTookPartOfARecordHoldsUpNeitherTheTableWatchNorTheExit)
{
    const Orv::Testing::UnreadTerminal terminal;
    startReady({pair(uriOf(1), writeTs("a.ts", 30000)), pair(uriOf(2), writeTs("b.ts", 100)), "-P", terminal.path()});
    addInput(1);
    addRoute(1, Pid);
    ASSERT_TRUE(Orv::Testing::waitUntil([&] { return terminal.isFull(); }));
    addInput(2);
    EXPECT_TRUE(waitForOutput("Detected added input TS: " + uriOf(2) + " @ TSIIDX 12"));
    EXPECT_THAT(stopAndTakeLogTail(SIGTERM),
                ::testing::AnyOf("", ::testing::HasSubstr("] [warning] Dropped 1 record(s) of TSIIDX 11: ")));
}

}  // namespace
