// What is at the other end of a FIFO, or is not there, must neither hold up
// the table watch nor the exit: the real binary with a data device and a TS
// file that are FIFOs made by the test.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "orv/testsupport/wait_until.h"

#include "emulator_e2e_test.h"

namespace {

using Orv::Tools::PktioRecordCheck;

constexpr uint32_t Pid = 0x101;

// Reads a FIFO into a regular file on a thread of its own, until paused or
// destroyed. It opens the FIFO without waiting for a writer.
class FifoReader {
public:
    FifoReader(const std::string& fifo, const std::string& copy)
        : m_Fd(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC))
        , m_Copy(copy, std::ios::binary | std::ios::trunc)
        , m_Thread([this] { run(); })
    {
    }
    ~FifoReader()
    {
        m_Stop = true;
        m_Thread.join();
        ::close(m_Fd);
    }
    FifoReader(const FifoReader&) = delete;
    FifoReader& operator=(const FifoReader&) = delete;

    uint64_t records() const { return m_Bytes / PktioRecordCheck::RecordSize; }
    // The FIFO holds as much as it can: less than a page is free.
    bool full() const
    {
        int pending = 0;
        return ::ioctl(m_Fd, FIONREAD, &pending) == 0 &&
               pending >= ::fcntl(m_Fd, F_GETPIPE_SZ) - ::sysconf(_SC_PAGESIZE);
    }
    // Returns once nothing more is read.
    void pause()
    {
        m_Paused = true;
        Orv::Testing::waitUntil([this] { return m_Idle.load(); });
    }
    // Reads on until the writer has closed the FIFO and all is read.
    bool drain()
    {
        m_Paused = false;
        return Orv::Testing::waitUntil([this] { return m_WriterGone.load(); });
    }

private:
    void run()
    {
        char buffer[4096];
        while (!m_Stop) {
            m_Idle = m_Paused.load();
            pollfd fifo{m_Fd, POLLIN, 0};
            if (m_Idle || ::poll(&fifo, 1, 10) <= 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            const ssize_t count = ::read(m_Fd, buffer, sizeof buffer);
            if (count > 0) {
                m_Copy.write(buffer, count);
                m_Copy.flush();
                m_Bytes += static_cast<uint64_t>(count);
            } else {
                m_WriterGone = count == 0;  // poll() reports the end only once a writer has come and gone
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
    }

    int m_Fd;
    std::ofstream m_Copy;
    std::atomic<uint64_t> m_Bytes{0};
    std::atomic<bool> m_Paused{false};
    std::atomic<bool> m_Idle{false};
    std::atomic<bool> m_WriterGone{false};
    std::atomic<bool> m_Stop{false};
    std::thread m_Thread;
};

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

    std::string m_Received = m_Dir.file("received");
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
    FifoReader reader(m_Data, m_Received);
    ASSERT_TRUE(Orv::Testing::waitUntil([&] { return reader.records() >= routedPackets(ts, Pid).size(); }));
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
    FifoReader reader(m_Data, m_Received);
    startReady({pair(uriOf(1), fifo), pair(uriOf(2), ts)});
    addInput(1);
    addRoute(1, Pid);
    ASSERT_TRUE(waitForOutput("Detected added CPU route of PID 257 from TSIIDX 11"));
    addInput(2);
    addRoute(2, Pid);
    ASSERT_TRUE(Orv::Testing::waitUntil([&] { return reader.records() >= routedPackets(ts, Pid).size(); }));
    stopWith(SIGTERM);
    expectRecords(2, ts);
}

// A reader that keeps the FIFO open but takes nothing more makes the stream
// wait; the table watch goes on, and the exit drops the record that waits.
TEST_F(StallTest, AReaderThatStopsReadingHoldsUpNeitherTheTableWatchNorTheExit)
{
    const std::string ts = writeTs("a.ts", 30000);
    FifoReader reader(m_Data, m_Received);
    startReady({pair(uriOf(1), ts), pair(uriOf(2), writeTs("b.ts", 100))});
    addInput(1);
    const uint32_t route = addRoute(1, Pid);
    ASSERT_TRUE(Orv::Testing::waitUntil([&] { return reader.records() >= 100; }));
    reader.pause();
    ASSERT_TRUE(Orv::Testing::waitUntil([&] { return reader.full(); }));
    removeRoute(route);
    EXPECT_TRUE(waitForOutput("Detected removed CPU route of PID 257 from TSIIDX 11"));
    addInput(2);
    EXPECT_TRUE(waitForOutput("Detected added input TS: " + uriOf(2) + " @ TSIIDX 12"));
    stopDroppingARecordOf(1);

    ASSERT_TRUE(reader.drain());
    const PktioRecordCheck check(m_Received);
    EXPECT_EQ(check.trailingBytes(), 0U) << "only whole records";
    const Packets& got = check.packetsOf(tsiidxOf(1));
    const Packets routed = routedPackets(ts, Pid);
    ASSERT_LE(got.size(), routed.size());
    EXPECT_TRUE(std::equal(got.begin(), got.end(), routed.begin())) << "a prefix of the file";
}

}  // namespace
