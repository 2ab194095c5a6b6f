// How the real binary ends: on SIGINT and SIGTERM, while idle, busy or still
// setting up, with a standard error that takes nothing, and when its data
// device goes away.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "orv/testsupport/child_process.h"
#include "orv/testsupport/wait_until.h"

#include "app_test_support.h"
#include "emulator_e2e_test.h"

namespace {

using ::testing::HasSubstr;

constexpr uint32_t Pid = 0x101;

class SignalTest : public EmulatorE2eTest, public ::testing::WithParamInterface<int> {};

TEST_P(SignalTest, EndsInOrderWithStatusZero)
{
    startReady({pair(uriOf(1), writeTs("a.ts", 100))});
    stopWith(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalTest, ::testing::Values(SIGINT, SIGTERM),
                         [](const auto& testCase) { return testCase.param == SIGINT ? "Sigint" : "Sigterm"; });

class ShutdownTest : public EmulatorE2eTest {};

// The second signal may come while the first one's exit is already under way,
// so only the first message is certain; the exit stays one and orderly.
TEST_F(ShutdownTest, TwoSignalsGiveOneOrderlyExit)
{
    startReady({pair(uriOf(1), writeTs("a.ts", 100))});
    m_Tarquel.signal(SIGINT);
    ASSERT_TRUE(Orv::Testing::waitUntil([&] { return m_Tarquel.standardError().find("SIGINT") != std::string::npos; }));
    m_Tarquel.signal(SIGINT);
    const std::optional<int> status = m_Tarquel.waitForExit();
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(Orv::Testing::exitCodeOf(*status), 0);
    const std::string once = Orv::Testing::signalMessage(SIGINT);
    EXPECT_THAT(m_Tarquel.standardError(), ::testing::AnyOf(once, once + once));
}

// A standard error whose FIFO nobody reads and was full from the start: the
// signal's message cannot go out, and the exit must not wait for it.
TEST_F(ShutdownTest, SignalEndsTarquelWhoseStandardErrorTakesNothing)
{
    const std::string fifo = m_Dir.file("stderr.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Both ends here, so that no open waits; nothing ever reads.
    const int held = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_NE(held, -1);
    const std::string page(4096, 'x');
    while (::write(held, page.data(), page.size()) > 0) {
    }
    m_Tarquel.setStreams(Orv::Testing::ChildStreams{-1, "", fifo});
    startReady({pair(uriOf(1), writeTs("a.ts", 100))});
    m_Tarquel.signal(SIGTERM);
    const std::optional<int> status = m_Tarquel.waitForExit(std::chrono::seconds(30));
    ::close(held);
    ASSERT_TRUE(status.has_value()) << "the exit waits for standard error";
    EXPECT_EQ(Orv::Testing::exitCodeOf(*status), 0);
    EXPECT_THAT(m_Tarquel.standardOutput(), HasSubstr("Application exit has been signaled..."));
}

TEST_F(ShutdownTest, SignalWhileBusyPlayingEndsEveryThread)
{
    const std::string ts = writeTs("long.ts", 100000);
    startReady({pair(uriOf(1), ts)});
    addInput(1);
    addRoute(1, Pid);
    ASSERT_TRUE(waitForRecords(100));
    stopWith(SIGTERM);

    const Orv::Tools::PktioRecordCheck check(m_Data);
    EXPECT_EQ(check.trailingBytes(), 0U) << "only whole records";
    const Packets& got = check.packetsOf(tsiidxOf(1));
    const Packets routed = routedPackets(ts, Pid);
    ASSERT_LE(got.size(), routed.size());
    EXPECT_TRUE(std::equal(got.begin(), got.end(), routed.begin())) << "a prefix of the file";
}

// The monitor thread keeps finding changes until the very end; it must be
// joined while the log system still exists, or a stream made in the last
// moments would log into a destroyed one.
TEST_F(ShutdownTest, TableChangesDuringTheExitAreHandledBeforeTheLogSystemGoes)
{
    startReady({pair(uriOf(1), writeTs("a.ts", 2000))});
    addRoute(1, Pid);
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        while (!stop) {
            addInput(1);
            removeInput(1);
        }
    });
    ASSERT_TRUE(waitForOutput("Detected removed input TS"));
    m_Tarquel.signal(SIGTERM);
    const std::optional<int> status = m_Tarquel.waitForExit();
    stop = true;
    writer.join();
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(Orv::Testing::exitCodeOf(*status), 0);
    EXPECT_EQ(m_Tarquel.standardError(), Orv::Testing::signalMessage(SIGTERM));
}

// Route changes of a paced stream while the signal comes, with the next
// change still to handle: the monitor thread must handle it while the log
// system still exists, as the emulator's threads are joined before static
// destruction.
TEST_F(ShutdownTest, AnEventInFlightAtTheExitIsHandledWhileTheLogSystemLives)
{
    Orv::Tools::TsGeneratorConfig config;
    config.bitRate = 9000000;  // 3000 packets are released in one batch paced over half a second
    startReady({"-m", pair(uriOf(1), writeTs("a.ts", 3000, config))});
    addInput(1);
    const uint32_t route = addRoute(1, Pid);
    ASSERT_TRUE(waitForRecords(1));
    removeRoute(route);
    addRoute(1, Pid + 1);
    ASSERT_TRUE(waitForOutput("Detected removed CPU route of PID 257 from TSIIDX 11"));
    m_Tarquel.signal(SIGTERM);
    const std::optional<int> status = m_Tarquel.waitForExit();
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(Orv::Testing::exitCodeOf(*status), 0);
    EXPECT_EQ(m_Tarquel.standardError(), Orv::Testing::signalMessage(SIGTERM));
}

// Once the signal listener runs (the second thread), a signal must end the
// process whenever it comes: before the application is stored, while it is
// built, or after. Early signals land in the first of these now and then.
TEST_F(ShutdownTest, SignalSoonAfterStartIsNeverLost)
{
    const std::string ts = writeTs("a.ts", 100);
    for (int trial = 0; trial < 10; ++trial) {
        start({pair(uriOf(1), ts)});
        ASSERT_TRUE(Orv::Testing::waitUntil([&] { return threadCount() >= 2 || !m_Tarquel.running(); }));
        m_Tarquel.signal(SIGTERM);
        const std::optional<int> status = m_Tarquel.waitForExit();
        ASSERT_TRUE(status.has_value()) << "trial " << trial << ": the signal was lost";
        EXPECT_EQ(Orv::Testing::exitCodeOf(*status), 0) << "trial " << trial;
        EXPECT_EQ(m_Tarquel.standardError(), Orv::Testing::signalMessage(SIGTERM)) << "trial " << trial;
    }
}

// With the reader of a FIFO data device gone, a write must fail and end
// that stream, not kill the process through SIGPIPE.
TEST_F(ShutdownTest, DataFifoWithoutReaderEndsTheStreamNotTheProcess)
{
    ASSERT_EQ(::mkfifo(m_Data.c_str(), 0600), 0);
    const int reader = ::open(m_Data.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_NE(reader, -1);
    startReady({pair(uriOf(1), writeTs("a.ts", 30000))});
    addInput(1);
    addRoute(1, Pid);
    char record[192];
    ASSERT_TRUE(Orv::Testing::waitUntil([&] { return ::read(reader, record, sizeof record) > 0; }));
    ::close(reader);
    ASSERT_TRUE(waitForOutput("Failed writing TS packets to file: \"" + m_Data + "\""))
        << m_Tarquel.standardOutput() << m_Tarquel.standardError();
    EXPECT_TRUE(m_Tarquel.running());
    stopWith(SIGTERM);
}

}  // namespace
