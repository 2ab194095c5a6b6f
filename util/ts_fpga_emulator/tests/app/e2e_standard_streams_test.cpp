// The real binary with standard streams that are closed, never read or read
// slowly: the devices stay untouched, the records go where they should, and
// a signal ends it in about a second with its message on standard error.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <regex>
#include <sstream>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "orv/testing/fifo_fill.h"
#include "orv/testsupport/case_name.h"
#include "orv/testsupport/child_process.h"
#include "orv/testsupport/wait_until.h"

#include "app_test_support.h"
#include "emulator_e2e_test.h"

namespace {

constexpr uint32_t Pid = 0x101;

std::string descriptorTarget(pid_t pid, int fd)
{
    std::error_code error;
    return std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd), error);
}

struct ClosedStreamCase {
    const char* name;
    int fd;
};

class ClosedStreamTest : public EmulatorE2eTest, public ::testing::WithParamInterface<ClosedStreamCase> {};

// The input and its route are in the tables before the start, so the device
// files hold their final bytes before tarquel opens them.
TEST_P(ClosedStreamTest, NoDeviceBecomesAStandardStream)
{
    const int closed = GetParam().fd;
    const std::string ts = writeTs("a.ts", 1000);
    addInput(1);
    addRoute(1, Pid);
    const std::string tsio = Orv::Testing::fileBytes(m_Tarquel.tsio().path());
    const std::string router = Orv::Testing::fileBytes(m_Tarquel.router().path());
    const Packets routed = routedPackets(ts, Pid);

    m_Tarquel.setStreams(Orv::Testing::ChildStreams{closed, ""});
    startReady({pair(uriOf(1), ts)});
    ASSERT_TRUE(waitForRecords(routed.size()));
    EXPECT_EQ(descriptorTarget(m_Tarquel.pid(), closed), "/dev/null");
    m_Tarquel.signal(SIGTERM);
    const std::optional<int> status = m_Tarquel.waitForExit();
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(Orv::Testing::exitCodeOf(*status), 0);

    EXPECT_TRUE(Orv::Testing::fileBytes(m_Tarquel.tsio().path()) == tsio) << "the TS input/output device was written";
    EXPECT_TRUE(Orv::Testing::fileBytes(m_Tarquel.router().path()) == router) << "the router device was written";
    EXPECT_EQ(Orv::Tools::PktioRecordCheck(m_Data).packetsOf(tsiidxOf(1)), routed);
    EXPECT_EQ(m_Tarquel.standardError(), closed == STDERR_FILENO ? "" : Orv::Testing::signalMessage(SIGTERM));
    if (closed != STDOUT_FILENO) {
        EXPECT_THAT(m_Tarquel.standardOutput(), ::testing::HasSubstr("] [info] Application exit has been signaled..."));
    }
}

INSTANTIATE_TEST_SUITE_P(Descriptors, ClosedStreamTest,
                         ::testing::Values(ClosedStreamCase{"StandardInput", STDIN_FILENO},
                                           ClosedStreamCase{"StandardOutput", STDOUT_FILENO},
                                           ClosedStreamCase{"StandardError", STDERR_FILENO}),
                         Orv::Testing::caseName);

// Standard output is a FIFO whose read end the test holds; tarquel writes the
// log into it.
class StandardOutputFifoTest : public EmulatorE2eTest {
protected:
    void SetUp() override
    {
        EmulatorE2eTest::SetUp();
        ASSERT_EQ(::mkfifo(m_Fifo.c_str(), 0600), 0);
        m_Reader = ::open(m_Fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_NE(m_Reader, -1);
        m_Tarquel.setStreams(Orv::Testing::ChildStreams{-1, m_Fifo});
    }
    void TearDown() override { ::close(m_Reader); }

    // Inputs 1 to Inputs, each with a stream of its own on one TS file.
    void startWithInputs()
    {
        m_Ts = writeTs("a.ts", 100);
        std::vector<std::string> args;
        for (uint32_t input = 1; input <= Inputs; ++input) {
            args.push_back(pair(uriOf(input), m_Ts));
        }
        startReady(args);
    }

    // Every input comes and goes: two log lines each. A stream opens its
    // file when tarquel has seen its input come, and closes it when it has
    // seen the input go.
    bool cycleInputs()
    {
        for (uint32_t input = 1; input <= Inputs; ++input) {
            addInput(input);
        }
        if (!Orv::Testing::waitUntil([&] { return openCount(m_Ts) == Inputs; })) {
            return false;
        }
        for (uint32_t input = 1; input <= Inputs; ++input) {
            removeInput(input);
        }
        return Orv::Testing::waitUntil([&] { return openCount(m_Ts) == 0; });
    }

    std::size_t openCount(const std::string& path) const
    {
        std::error_code error;
        std::size_t count = 0;
        for (const auto& entry :
             std::filesystem::directory_iterator("/proc/" + std::to_string(m_Tarquel.pid()) + "/fd", error)) {
            count += std::filesystem::read_symlink(entry.path(), error) == path ? 1 : 0;
        }
        return count;
    }

    // At least that share of the FIFO's capacity is taken, 1.0 for all: a
    // line is never split across the FIFO's pages, so each may keep a line's
    // room free.
    bool fifoHolds(double share) const
    {
        const std::optional<Orv::Testing::FifoFill> fill = Orv::Testing::fifoFill(m_Reader);
        if (!fill) {
            return false;
        }
        const long pageRoom = 128 * fill->capacity / ::sysconf(_SC_PAGESIZE);
        return fill->held >= static_cast<long>(share * static_cast<double>(fill->capacity)) - pageRoom;
    }

    // Cycles the inputs until the FIFO holds that share. A cycle logs a
    // hundred lines and the FIFO holds under a thousand, so the cap only ends
    // a run whose log never reaches the FIFO, which would cycle for good.
    void cycleUntilFifoHolds(double share)
    {
        constexpr int MaxCycles = 1000;
        for (int cycle = 0; cycle < MaxCycles && !fifoHolds(share); ++cycle) {
            ASSERT_TRUE(cycleInputs());
        }
        ASSERT_TRUE(fifoHolds(share)) << "the log did not fill the FIFO in " << MaxCycles << " cycles";
    }

    // SIGTERM must end it, status 0, with the signal's message on standard
    // error, followed by the count of the log lines that standard output did
    // not take, if any. Returns that count, or -1.
    long stopAndTakeDroppedLines()
    {
        m_Tarquel.signal(SIGTERM);
        const std::optional<int> status = m_Tarquel.waitForExit();
        EXPECT_TRUE(status.has_value()) << "SIGTERM did not end tarquel";
        if (!status) {
            return -1;
        }
        EXPECT_EQ(Orv::Testing::exitCodeOf(*status), 0);
        const std::string error = m_Tarquel.standardError();
        const std::string message = Orv::Testing::signalMessage(SIGTERM);
        EXPECT_THAT(error, ::testing::StartsWith(message));
        if (error == message) {
            return 0;
        }
        std::smatch dropped;
        const std::string rest = error.substr(std::min(message.size(), error.size()));
        const bool counted = std::regex_match(
            rest, dropped, std::regex("([1-9][0-9]*) log line\\(s\\) dropped: standard output did not take them\n"));
        EXPECT_TRUE(counted) << error;
        return counted ? std::stol(dropped[1]) : -1;
    }

    static constexpr uint32_t Inputs = 50;
    std::string m_Fifo = m_Dir.file("stdout");
    int m_Reader = -1;
    std::string m_Ts;
};

// The log worker is stuck writing into the full FIFO, with far more than
// the FIFO holds of table-change lines queued behind it.
TEST_F(StandardOutputFifoTest, SignalEndsTarquelWhileNobodyReadsTheLog)
{
    startWithInputs();
    ASSERT_NO_FATAL_FAILURE(cycleUntilFifoHolds(1.0));
    constexpr int Backlog = 10;  // 1000 lines
    for (int cycle = 0; cycle < Backlog; ++cycle) {
        ASSERT_TRUE(cycleInputs());
    }
    EXPECT_GT(stopAndTakeDroppedLines(), 2 * Inputs * (Backlog - 1));
}

// Takes a little of a FIFO now and then, as a slow serial console does.
class SlowReader {
public:
    explicit SlowReader(int fd)
        : m_Fd(fd)
        , m_Thread([this] { run(); })
    {
    }
    ~SlowReader() { stop(); }
    SlowReader(const SlowReader&) = delete;
    SlowReader& operator=(const SlowReader&) = delete;

    // Everything, once the writer has gone.
    std::string takeAll()
    {
        stop();
        for (ssize_t count = 1; count > 0;) {
            char chunk[4096];
            count = ::read(m_Fd, chunk, sizeof chunk);
            m_Received.append(chunk, static_cast<std::size_t>(std::max<ssize_t>(count, 0)));
        }
        return m_Received;
    }

private:
    void run()
    {
        while (!m_Stop) {
            char chunk[256];
            const ssize_t count = ::read(m_Fd, chunk, sizeof chunk);
            m_Received.append(chunk, static_cast<std::size_t>(std::max<ssize_t>(count, 0)));
            std::this_thread::sleep_for(std::chrono::milliseconds(10));  // the reader's pace, not a wait for tarquel
        }
    }
    void stop()
    {
        m_Stop = true;
        if (m_Thread.joinable()) {
            m_Thread.join();
        }
    }

    int m_Fd;
    std::string m_Received;
    std::atomic<bool> m_Stop{false};
    std::thread m_Thread;
};

// The exit does not wait for a slow reader to take the backlog, and every
// line that reaches it is whole. What it never gets is counted, or else the
// log ends with the exit line.
TEST_F(StandardOutputFifoTest, SlowReaderGetsWholeLinesAndDoesNotHoldUpTheExit)
{
    SlowReader reader(m_Reader);
    startWithInputs();
    ASSERT_NO_FATAL_FAILURE(cycleUntilFifoHolds(0.5));
    const long dropped = stopAndTakeDroppedLines();
    const std::string received = reader.takeAll();

    std::istringstream lines(received);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_THAT(line, ::testing::MatchesRegex("\\[[0-9:.]+\\] \\[info\\] [A-Za-z].*")) << "a torn line";
    }
    if (dropped == 0) {
        EXPECT_THAT(received, ::testing::EndsWith("] [info] Application exit has been signaled...\n"));
    }
}

}  // namespace
