// The application in process: command line, set-up, the wait for the exit
// signal and the teardown, on file-backed devices.
#include "tarquel_app.h"

#include <dirent.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "orv/cpp_utils/errors.h"
#include "orv/logging/logsystem.h"
#include "orv/logging/stdout_logger.h"
#include "orv/pci/pci_error.h"
#include "orv/testsupport/case_name.h"
#include "orv/testsupport/temp_directory.h"
#include "orv/testsupport/wait_until.h"
#include "orv/tools/pktio_record_check.h"
#include "orv/tools/ts_generator.h"
#include "orv/userspace_drivers/testsupport/temp_device.h"

#include "app_test_support.h"
#include "fatal_error.h"

namespace {

using namespace Orv::Testing;
using Orv::Testing::TempDevice;
using Orv::Utils::TARQUELApplication;
using ::testing::HasSubstr;

// Devices of the board's sizes, a data file and a TS file, all temporary.
class TarquelAppTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // As main installs it; its worker thread belongs to the baseline.
        static const bool installed = [] {
            Orv::Log::setLogsystem(std::make_unique<Orv::Log::StdoutLogger>(spdlog::level::info));
            return true;
        }();
        (void)installed;
        m_BaselineThreads = threadCount();
    }

    // Arguments before the device options; the devices are this fixture's.
    std::vector<std::string> deviceArgs() const
    {
        return {"-t", m_Tsio.path(), "-r", m_Router.path(), "-P", m_Data, "-p", m_Dir.file("no-such-ctrl")};
    }

    std::unique_ptr<TARQUELApplication> construct(std::vector<std::string> args)
    {
        args.insert(args.begin(), "tarquel");
        std::vector<char*> argv = argvOf(args);
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        std::unique_ptr<TARQUELApplication> app;
        try {
            app = std::make_unique<TARQUELApplication>(static_cast<int>(args.size()), argv.data());
        } catch (...) {
            m_Stdout = ::testing::internal::GetCapturedStdout();
            m_Stderr = ::testing::internal::GetCapturedStderr();
            throw;
        }
        m_Stdout = ::testing::internal::GetCapturedStdout();
        m_Stderr = ::testing::internal::GetCapturedStderr();
        return app;
    }

    std::unique_ptr<TARQUELApplication> constructRunning(std::vector<std::string> args)
    {
        std::vector<std::string> all = deviceArgs();
        all.insert(all.end(), args.begin(), args.end());
        std::unique_ptr<TARQUELApplication> app = construct(all);
        EXPECT_EQ(m_Stderr, "");
        return app;
    }

    TempDevice m_Tsio{0x4000};
    TempDevice m_Router{0x20000};
    Orv::Testing::TempDirectory m_Dir;
    std::string m_Data = m_Dir.file("pktio");
    std::string m_Stdout;
    std::string m_Stderr;
    int m_BaselineThreads = 0;
};

// Each pair case runs with devices that do not exist: an accepted list goes
// on to the set-up, whose first mapping then fails, while a refused one must
// end before any device is touched.
struct PairCase {
    friend void PrintTo(const PairCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    std::vector<std::string> args;
    std::string error;  // first line on standard error; empty when the list is accepted
};

class TarquelAppPairTest : public TarquelAppTest, public ::testing::WithParamInterface<PairCase> {};

TEST_P(TarquelAppPairTest, AcceptsOrRefusesTheList)
{
    std::vector<std::string> args = {"-t", m_Dir.file("no-tsio"), "-r", m_Dir.file("no-router")};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    if (GetParam().error.empty()) {
        EXPECT_THAT([&] { construct(args); },
                    ::testing::ThrowsMessage<Orv::Pci::PciError>(HasSubstr(m_Dir.file("no-tsio"))));
        return;
    }
    std::unique_ptr<TARQUELApplication> app = construct(args);
    EXPECT_EQ(firstLine(m_Stderr), GetParam().error);
    EXPECT_THAT(m_Stderr, HasSubstr("\nUsage:\n  tarquel [OPTION...]\n"));
    EXPECT_EQ(app->doApplication(), 0) << "returns at once";
}

std::string pair(const std::string& text)
{
    return "--file_uri_pair=" + text;
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, TarquelAppPairTest,
    ::testing::Values(
        PairCase{"UriBlankPath", {pair("udp://239.1.1.1:1234 /tmp/a.ts")}, ""},
        PairCase{"TrailingBlankGivesEmptyPath", {pair("udp://239.1.1.1:1234 ")}, ""},
        PairCase{"CommaBelongsToThePath", {pair("udp://239.1.1.1:1234 /tmp/a,b.ts")}, ""},
        PairCase{"LineBreakBelongsToThePath", {pair("udp://239.1.1.1:1234 /tmp/a\nb.ts")}, ""},
        PairCase{"OnePathForTwoUris", {pair("udp://1.1.1.1:1 /tmp/a.ts"), pair("udp://2.2.2.2:2 /tmp/a.ts")}, ""},
        PairCase{"TwoBlanks", {pair("udp://1.1.1.1:1  /a.ts")}, malformedPairText("udp://1.1.1.1:1  /a.ts")},
        PairCase{"LeadingBlank", {pair(" udp://1.1.1.1:1 /a.ts")}, malformedPairText(" udp://1.1.1.1:1 /a.ts")},
        PairCase{"BlankInPath", {pair("udp://1.1.1.1:1 /a b.ts")}, malformedPairText("udp://1.1.1.1:1 /a b.ts")},
        PairCase{"TabInsteadOfBlank", {pair("udp://1.1.1.1:1\t/a.ts")}, malformedPairText("udp://1.1.1.1:1\t/a.ts")},
        PairCase{"UriAlone", {pair("udp://1.1.1.1:1")}, malformedPairText("udp://1.1.1.1:1")},
        // Without "=" the option takes its implicit empty value, never the next argument.
        PairCase{"ImplicitEmptyValue", {"--file_uri_pair", "udp://1.1.1.1:1 /a.ts"}, malformedPairText("")},
        PairCase{"RepeatedUriSamePath",
                 {pair("udp://1.1.1.1:1 /a.ts"), pair("udp://1.1.1.1:1 /a.ts")},
                 repeatedUriText("udp://1.1.1.1:1 /a.ts")},
        PairCase{"RepeatedUriOtherPath",
                 {pair("udp://1.1.1.1:1 /a.ts"), pair("udp://1.1.1.1:1 /b.ts")},
                 repeatedUriText("udp://1.1.1.1:1 /b.ts")},
        PairCase{"MalformedAfterGood", {pair("udp://1.1.1.1:1 /a.ts"), pair("bad")}, malformedPairText("bad")},
        PairCase{"NoPairs", {}, noPairsText()}),
    Orv::Testing::caseName);

TEST_F(TarquelAppTest, HelpPrintsOnlyTheUsageAndSetsNothingUp)
{
    std::unique_ptr<TARQUELApplication> app =
        construct({"--help=whatever", "-t", m_Dir.file("no-tsio"), pair("malformed")});
    EXPECT_EQ(m_Stderr, "");
    EXPECT_THAT(m_Stdout, HasSubstr("tarquel (VEK Transport stream FPGA Emulator).\n"
                                    "Emulates the software connected data paths of the FPGA by snooping\n"
                                    "changes in the memory mapped control devices of the FPGA.\nUsage:\n"));
    EXPECT_EQ(app->doApplication(), 0);
    EXPECT_FALSE(std::filesystem::exists(m_Data));
}

// cxxopts' own parser tells an option by its first characters: a long name of
// letters, digits, "-" and "_"; short names of letters and digits, of which
// the last may take the next argument and any other the rest of the argument
// as its value, as long as that is letters and digits too.
TEST_F(TarquelAppTest, OptionErrorsCarryTheTextOfCxxopts)
{
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--no_such_option"}, cxxopts::exceptions::no_such_option("no_such_option").what()},
        {{"-h", "--no_such_option"}, cxxopts::exceptions::no_such_option("no_such_option").what()},
        {{pair("udp://1.1.1.1:1 /a.ts"), "-r"}, cxxopts::exceptions::missing_argument("r").what()},
        {{"-mx"}, cxxopts::exceptions::no_such_option("x").what()},
        {{"--1x"}, cxxopts::exceptions::no_such_option("1x").what()},
        {{"--x"}, cxxopts::exceptions::invalid_option_syntax("--x").what()},
        {{"--_x"}, cxxopts::exceptions::invalid_option_syntax("--_x").what()},
        {{"---x"}, cxxopts::exceptions::invalid_option_syntax("---x").what()},
        {{"--no.such"}, cxxopts::exceptions::invalid_option_syntax("--no.such").what()},
        {{"-m=1"}, cxxopts::exceptions::invalid_option_syntax("-m=1").what()},
        {{"-P/tmp/pktio"}, cxxopts::exceptions::invalid_option_syntax("-P/tmp/pktio").what()},
        {{"--tsio\xc3\xa4"}, cxxopts::exceptions::invalid_option_syntax("--tsio\xc3\xa4").what()},
    };
    for (const auto& [args, error] : cases) {
        std::unique_ptr<TARQUELApplication> app = construct(args);
        EXPECT_EQ(firstLine(m_Stderr), error);
        EXPECT_THAT(m_Stderr, HasSubstr("\nUsage:\n"));
        EXPECT_EQ(m_Stdout.find("Usage:"), std::string::npos);
        EXPECT_EQ(app->doApplication(), 0);
    }
}

// Longer arguments than exec passes: in process, nothing bounds them.
class TarquelAppLongArgumentTest : public TarquelAppTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(TarquelAppLongArgumentTest, IsAnOptionErrorBeforeCxxoptsSeesIt)
{
    const std::size_t length = std::size_t{1} << 20;
    std::unique_ptr<TARQUELApplication> app =
        construct({"-t", m_Dir.file("no-tsio"), argumentOfLength(GetParam(), length)});
    EXPECT_EQ(firstLine(m_Stderr), overlongArgumentText(3, length));
    EXPECT_THAT(m_Stderr, HasSubstr("\nUsage:\n"));
    EXPECT_EQ(m_Stdout, "");
    EXPECT_EQ(app->doApplication(), 0);
}

INSTANTIATE_TEST_SUITE_P(Forms, TarquelAppLongArgumentTest,
                         ::testing::Values("--file_uri_pair=udp://1.1.1.1:1 /", "--tsio_dev=/", "-f", "--",
                                           "--help=", "positional"));

TEST_F(TarquelAppTest, AnArgumentAtTheLimitIsParsed)
{
    std::unique_ptr<TARQUELApplication> app = construct({argumentOfLength("--help=", 8192)});
    EXPECT_EQ(m_Stderr, "");
    EXPECT_THAT(m_Stdout, HasSubstr("\nUsage:\n"));
    app = construct({argumentOfLength("--help=", 8193)});
    EXPECT_EQ(firstLine(m_Stderr), overlongArgumentText(1, 8193));
}

struct DeviceCase {
    friend void PrintTo(const DeviceCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    uint32_t tsioSize;
    uint32_t routerSize;
    bool runs;
};

class TarquelAppDeviceTest : public TarquelAppTest, public ::testing::WithParamInterface<DeviceCase> {};

// A file shorter than its mapping is refused, so the sizes each device is
// mapped with show in which files are accepted.
TEST_P(TarquelAppDeviceTest, MapsEachDeviceWithItsSize)
{
    const TempDevice tsio(GetParam().tsioSize);
    const TempDevice router(GetParam().routerSize);
    std::vector<std::string> args = {
        "-t", tsio.path(), "-r", router.path(), "-P", m_Data, pair(std::string(InputUri) + " /a.ts")};
    if (GetParam().runs) {
        std::unique_ptr<TARQUELApplication> app = construct(args);
        EXPECT_EQ(m_Stderr, "");
        EXPECT_TRUE(std::filesystem::exists(m_Data)) << "the data device is opened for writing";
    } else {
        EXPECT_THROW(construct(args), Orv::Pci::PciError);
        EXPECT_EQ(threadCount(), m_BaselineThreads) << "nothing left running";
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, TarquelAppDeviceTest,
                         ::testing::Values(DeviceCase{"BoardSizes", 0x4000, 0x20000, true},
                                           DeviceCase{"TsioShort", 0x3FFC, 0x20000, false},
                                           DeviceCase{"RouterShort", 0x4000, 0x1FFFC, false},
                                           DeviceCase{"RouterOfTsioSize", 0x4000, 0x4000, false}),
                         Orv::Testing::caseName);

TEST_F(TarquelAppTest, OneFileServesAsBothControlDevices)
{
    std::unique_ptr<TARQUELApplication> app =
        construct({"-t", m_Router.path(), "-r", m_Router.path(), "-P", m_Data, pair(std::string(InputUri) + " a")});
    EXPECT_EQ(m_Stderr, "");
}

TEST_F(TarquelAppTest, DataDeviceThatCannotBeOpenedIsNoSetUpError)
{
    std::unique_ptr<TARQUELApplication> app =
        construct({"-t", m_Tsio.path(), "-r", m_Router.path(), "-P", m_Dir.file("no-dir/pktio"),
                   pair(std::string(InputUri) + " a")});
    EXPECT_EQ(m_Stderr, "");
}

TEST_F(TarquelAppTest, WaitsUntilASignalArrives)
{
    std::unique_ptr<TARQUELApplication> app = constructRunning({pair(std::string(InputUri) + " a")});
    std::future<int> result = std::async(std::launch::async, [&] { return app->doApplication(); });
    EXPECT_EQ(result.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    ::testing::internal::CaptureStderr();
    app->handleSignal(SIGTERM);
    EXPECT_EQ(result.get(), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), signalMessage(SIGTERM));
}

TEST_F(TarquelAppTest, EverySignalPrintsItsMessageAndTheFirstEndsTheWait)
{
    std::unique_ptr<TARQUELApplication> app = constructRunning({pair(std::string(InputUri) + " a")});
    ::testing::internal::CaptureStderr();
    app->handleSignal(SIGINT);
    app->handleSignal(SIGINT);
    app->handleSignal(SIGTERM);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              signalMessage(SIGINT) + signalMessage(SIGINT) + signalMessage(SIGTERM));
    EXPECT_EQ(app->doApplication(), 0);
}

// A stream thread busy with a long file and the monitor thread both end in
// the destructor; afterwards the data file holds whole records in file order.
TEST_F(TarquelAppTest, TeardownJoinsEveryThreadWhileAStreamPlays)
{
    const std::string ts = m_Dir.file("long.ts");
    Orv::Tools::TsGenerator(Orv::Tools::TsGeneratorConfig{}).writeFile(ts, 200000);
    std::unique_ptr<TARQUELApplication> app = constructRunning({pair(std::string(InputUri) + " " + ts)});
    ASSERT_EQ(threadCount(), m_BaselineThreads + 1) << "the monitor thread";

    m_Router.writePidLutEntry(0, Orv::Drivers::Vek::PidLutEntry(9, 0x101, 1, false, true));
    m_Tsio.writeIpLutEntry(0, Orv::Drivers::Vek::IpInEntry(9, InputIp, InputPort));
    ASSERT_TRUE(Orv::Testing::waitUntil([&] { return std::filesystem::file_size(m_Data) >= 100 * 192; }));
    EXPECT_EQ(threadCount(), m_BaselineThreads + 2) << "and the stream thread";

    app->handleSignal(SIGTERM);
    app.reset();
    // A joined thread can still be listed for a moment: the kernel wakes the
    // joiner before it takes the thread out of the process.
    EXPECT_TRUE(Orv::Testing::waitUntil([&] { return threadCount() == m_BaselineThreads; })) << threadCount();

    const std::vector<Orv::Tools::PktioRecordCheck::Packet> routed =
        Orv::Tools::PktioRecordCheck::routedPackets(ts, {0x101});
    const Orv::Tools::PktioRecordCheck check(m_Data);
    EXPECT_EQ(check.trailingBytes(), 0U);
    EXPECT_EQ(check.recordCount(), check.packetsOf(9).size());
    EXPECT_TRUE(std::equal(check.packetsOf(9).begin(), check.packetsOf(9).end(), routed.begin()));
}

// What the application hands the monitor thread for an error that leaves a
// table check: the emulator cannot go on without its table watch.
TEST(FatalErrorDeathTest, AnErrorTheEmulatorCannotGoOnAfterEndsTheProcessWithItsText)
{
    EXPECT_EXIT(Orv::Utils::exitWithFatalError(Orv::CppUtil::IOError("the table went away", __FILE__, __LINE__)),
                ::testing::ExitedWithCode(EXIT_FAILURE), "^TARQUEL - fatal Error: IOErrorr: the table went away");
}

}  // namespace
