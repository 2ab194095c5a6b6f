// The emulator when its surroundings fail: a data device that refuses every
// record, a TS file that goes away, a device file cut short under its
// mapping, every input at once, a burst of signals.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "orv/testsupport/case_name.h"
#include "orv/testsupport/wait_until.h"
#include "orv/tools/pktio_record_check.h"

#include "app_test_support.h"
#include "stress_test.h"

namespace {

using ::testing::HasSubstr;
using namespace std::chrono_literals;

constexpr uint32_t Pid = 0x101;

std::string quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

// A write error ends that stream's work only; the emulator goes on and ends
// in order.
TEST_F(StressTest, ADataDeviceThatRefusesRecordsStopsTheStreamNotTheEmulator)
{
    m_Data = "/dev/full";
    startReady({pair(uriOf(1), writeTs("a.ts", 100))});
    addInput(1);
    addRoute(1, Pid);
    ASSERT_TRUE(waitForOutput("[error] Stream of TSIIDX 11 stopped: "));
    EXPECT_THAT(m_Tarquel.standardOutput(),
                HasSubstr("Failed writing TS packets to file: " + quoted("/dev/full") + "(../"));
    stopWith(SIGTERM);
}

struct RemovedFileCase {
    const char* name;
    bool beforeTheInput;
};

class RemovedTsFileTest : public StressTest, public ::testing::WithParamInterface<RemovedFileCase> {};

// The stream opens its file when its input comes: removed after that, the
// file still plays whole from the open stream; removed before, the first
// read fails, which ends that stream only.
TEST_P(RemovedTsFileTest, PlaysWhatWasOpenAndReportsWhatWasNot)
{
    const std::string ts = writeTs("a.ts", 2000);
    const Packets expected = routedPackets(ts, Pid);
    startReady({pair(uriOf(1), ts)});
    if (GetParam().beforeTheInput) {
        ASSERT_EQ(::unlink(ts.c_str()), 0);
    }
    addInput(1);
    if (!GetParam().beforeTheInput) {
        ASSERT_TRUE(waitForOpenFile(ts, deadline(10s)));
        ASSERT_EQ(::unlink(ts.c_str()), 0);
    }
    addRoute(1, Pid);
    if (GetParam().beforeTheInput) {
        ASSERT_TRUE(waitForOutput("[error] Stream of TSIIDX 11 stopped: "));
        EXPECT_THAT(m_Tarquel.standardOutput(),
                    HasSubstr("Unknown error occurred when reading from " + quoted(ts) + "(../"));
        EXPECT_EQ(recordsWritten(), 0U);
        stopWith(SIGTERM);
        return;
    }
    ASSERT_TRUE(waitForRecords(expected.size()));
    stopWith(SIGTERM);
    EXPECT_EQ(Orv::Tools::PktioRecordCheck(m_Data).packetsOf(tsiidxOf(1)), expected);
}

INSTANTIATE_TEST_SUITE_P(Moments, RemovedTsFileTest,
                         ::testing::Values(RemovedFileCase{"AfterTheInputCame", false},
                                           RemovedFileCase{"BeforeTheInputCame", true}),
                         Orv::Testing::caseName);

struct TruncatedDeviceCase {
    const char* name;
    bool router;
};

class TruncatedDeviceTest : public StressTest, public ::testing::WithParamInterface<TruncatedDeviceCase> {};

// A device node cannot shrink, but a regular file standing in for one can:
// the emulator's mapping then reaches past the end of the file, and the
// next poll of that table touches a page that no longer exists, which the
// kernel answers with SIGBUS. The user must learn which device it was.
TEST_P(TruncatedDeviceTest, EndsTheEmulatorNamingTheDevice)
{
    startReady({pair(uriOf(1), writeTs("a.ts", 100))});
    const std::string& device = GetParam().router ? m_Tarquel.router().path() : m_Tarquel.tsio().path();
    ASSERT_EQ(::truncate(device.c_str(), 0), 0);
    const std::optional<int> status = m_Tarquel.waitForExit(deadline(10s));
    ASSERT_TRUE(status.has_value()) << "tarquel went on polling an empty device file";
    EXPECT_EQ(Orv::Testing::exitCodeOf(*status), 1);
    EXPECT_EQ(m_Tarquel.standardError(),
              "TARQUEL - fatal Error: Bus error on the memory mapped from device: " + device + " (" +
                  std::to_string(GetParam().router ? 0x20000 : 0x4000) +
                  " bytes at offset 0); the device, or the file standing in for it, no longer backs the mapping.\n");
}

INSTANTIATE_TEST_SUITE_P(Devices, TruncatedDeviceTest,
                         ::testing::Values(TruncatedDeviceCase{"TsInputOutput", false},
                                           TruncatedDeviceCase{"Router", true}),
                         Orv::Testing::caseName);

// Every entry of the IP input table in use at once, each input with a
// stream and a thread of its own and TSIIDX 0 to 255: every stream's
// records are whole and behind their own TSIIDX.
TEST_F(StressTest, PlaysAllTwoHundredFiftySixInputsAtOnce)
{
    constexpr uint32_t Inputs = 256;
    const std::string ts = writeTs("a.ts", 300);
    std::vector<std::string> args;
    for (uint32_t input = 0; input < Inputs; ++input) {
        args.push_back(pair(uriOf(input), ts));
    }
    startReady(args);
    for (uint32_t input = 0; input < Inputs; ++input) {
        m_Tarquel.addRoute(input, input, Pid);
        m_Tarquel.addInput(input, input);
    }
    const uint64_t perInput = routedPackets(ts, Pid).size();
    ASSERT_TRUE(Orv::Testing::waitUntil([&] { return recordsWritten() >= perInput * Inputs; }, deadline(20s)))
        << recordsWritten() << " records";
    stopWith(SIGTERM);
    Orv::Tools::PktioRecordCheck check(m_Data);
    for (uint32_t input = 0; input < Inputs; ++input) {
        check.expect(input, ts, {Pid});
    }
    std::ostringstream summary;
    check.printSummary(summary);
    EXPECT_TRUE(check.matches()) << summary.str();
}

struct SignalStormCase {
    const char* name;
    bool streaming;
};

class SignalStormTest : public StressTest, public ::testing::WithParamInterface<SignalStormCase> {};

// Signals of one kind that arrive while one is pending merge into one, so
// the message may come fewer than 100 times; the exit comes once, in order,
// with nothing but those messages on standard error. The burst may come
// before the main thread waits for a signal, which then returns without
// logging the exit line.
TEST_P(SignalStormTest, OneHundredSigintsEndTheEmulatorOnceInOrder)
{
    Orv::Tools::TsGeneratorConfig config;
    config.bitRate = 1000000;  // paced: the stream still plays when the signals come
    startReady({"-m", pair(uriOf(1), writeTs("a.ts", 2000, config))});
    if (GetParam().streaming) {
        addInput(1);
        addRoute(1, Pid);
        ASSERT_TRUE(waitForRecords(1));  // the monitor has handled both changes
    }
    for (int burst = 0; burst < 100; ++burst) {
        m_Tarquel.signal(SIGINT);
    }
    expectOrderlyEndAfter(SIGINT, deadline(5s));
    if (loggedExit()) {
        expectExitLineLast();
    }
    const std::string errors = m_Tarquel.standardError();
    const std::string message = Orv::Testing::signalMessage(SIGINT);
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.size() % message.size(), 0U) << errors;
    for (size_t at = 0; at + message.size() <= errors.size(); at += message.size()) {
        EXPECT_EQ(errors.substr(at, message.size()), message);
    }
}

INSTANTIATE_TEST_SUITE_P(States, SignalStormTest,
                         ::testing::Values(SignalStormCase{"Idle", false}, SignalStormCase{"WhileStreaming", true}),
                         Orv::Testing::caseName);

}  // namespace
