// What the real binary prints for help and for command-line errors, on which
// stream, and with which exit status.
#include <regex>

#include <cxxopts.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app_test_support.h"
#include "emulator_e2e_test.h"

namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

struct Output {
    int exitCode;
    std::string out;
    std::string err;
};

class CommandLineTest : public EmulatorE2eTest {
protected:
    Output run(const std::vector<std::string>& args)
    {
        start(args);
        const std::optional<int> status = m_Tarquel->waitForExit();
        EXPECT_TRUE(status.has_value()) << "tarquel did not end";
        return {status ? Orv::Tools::exitCodeOf(*status) : -1, m_Tarquel->standardOutput(), m_Tarquel->standardError()};
    }

    // The usage as help prints it, checked once here.
    std::string usage()
    {
        const Output help = run({"--help"});
        EXPECT_EQ(help.exitCode, 0);
        EXPECT_EQ(help.err, "");
        return help.out;
    }
};

// cxxopts wraps the help texts at its own column; compare them with every run
// of white space as one blank.
std::string normalised(const std::string& text)
{
    return std::regex_replace(text, std::regex("\\s+"), " ");
}

TEST_F(CommandLineTest, HelpShowsTheDescriptionAndEveryOptionOnStandardOutput)
{
    const std::string text = usage();
    EXPECT_THAT(text, StartsWith("tarquel (VEK Transport stream FPGA Emulator).\n"
                                 "Emulates the software connected data paths of the FPGA by snooping\n"
                                 "changes in the memory mapped control devices of the FPGA.\n"
                                 "Usage:\n  tarquel [OPTION...]\n"));
    const std::string flat = normalised(text);
    for (const char* expected : {
             "-r, --router_dev arg Device or file, which represents the device holding the pidlut, pidmap etc. "
             "(default: /dev/zozerir_pidlut)",
             "-t, --tsio_dev arg Device or file, which represents the device holding the iplut, tsimap etc. "
             "(default: /dev/zozerir_iplut)",
             "-p, --pktioctrl_dev arg Device or file, which represents the device holding the control registers "
             "for the pktio functionality. (default: /dev/zozerir_pktio)",
             "-P, --pktiodata_dev arg Device or file, which represents the which the ZOZERIR can write the streamed "
             "VEK headered TS packets to. (default: /dev/zozerir_pktio)",
             "-f, --file_uri_pair [=arg(=)] Configuration string, which links a VEK input URI to a arbitrary file, "
             "containing MPEG-2 transport stream packets of 188 bytes size. Must conform to format [URI PATH]. A "
             "minimum of 1 of these options are required.",
             "-h, --help [=arg(=implicit)] Displays this help text.",
             "-m, --pcrmode [=arg(=true)] If given, the transport stream files, will be streamed by the rate of the "
             "PCR.",
         }) {
        EXPECT_THAT(flat, HasSubstr(expected));
    }
}

// Each case has devices that do not exist: a run that got as far as the
// devices would end with the fatal error and status 1 instead.
struct UsageErrorCase {
    friend void PrintTo(const UsageErrorCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    std::vector<std::string> args;
    std::string error;  // first line on standard error; empty for help
    bool setUpStarted;  // the log line of the set-up's start on standard output
};

class CommandLineUsageTest : public CommandLineTest, public ::testing::WithParamInterface<UsageErrorCase> {};

TEST_P(CommandLineUsageTest, PrintsTheUsageAndEndsWithStatusZero)
{
    const std::string text = usage();
    std::vector<std::string> args = {"-t", m_Dir.file("none"), "-r", m_Dir.file("none")};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    const Output result = run(args);
    EXPECT_EQ(result.exitCode, 0);
    if (GetParam().error.empty()) {
        EXPECT_EQ(result.out, text);
        EXPECT_EQ(result.err, "");
        return;
    }
    EXPECT_EQ(result.err, GetParam().error + "\n" + text);
    if (GetParam().setUpStarted) {
        EXPECT_THAT(result.out,
                    ::testing::MatchesRegex("\\[[0-9:.]+\\] \\[info\\] Starting the tarquel application\n"));
    } else {
        EXPECT_EQ(result.out, "");
    }
}

using namespace AppTestSupport;

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineUsageTest,
    ::testing::Values(
        UsageErrorCase{"Help", {"-h"}, "", false}, UsageErrorCase{"HelpWithAValue", {"--help=no"}, "", false},
        UsageErrorCase{"HelpWithMalformedPairs", {"--file_uri_pair=a  b", "--help"}, "", false},
        UsageErrorCase{
            "UnknownOption", {"--frobnicate"}, cxxopts::exceptions::no_such_option("frobnicate").what(), false},
        UsageErrorCase{"HelpWithUnknownOption", {"-h", "-x"}, cxxopts::exceptions::no_such_option("x").what(), false},
        UsageErrorCase{
            "MissingValue", {"--pktiodata_dev"}, cxxopts::exceptions::missing_argument("pktiodata_dev").what(), false},
        UsageErrorCase{"NoPairs", {}, noPairsText(), true},
        UsageErrorCase{
            "MalformedPair", {"--file_uri_pair=udp://1.2.3.4:5"}, malformedPairText("udp://1.2.3.4:5"), true},
        UsageErrorCase{"PairAsNextArgument", {"-f", "udp://1.2.3.4:5 a.ts"}, malformedPairText(""), true},
        UsageErrorCase{"RepeatedPair",
                       {"--file_uri_pair=udp://1.2.3.4:5 a", "--file_uri_pair=udp://1.2.3.4:5 b"},
                       repeatedUriText("udp://1.2.3.4:5 b"),
                       true}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(CommandLineTest, MissingDeviceFileIsFatalWithStatusOne)
{
    const std::string missing = m_Dir.file("no-tsio");
    const Output result = run({"-t", missing, pair(uriOf(1), "a.ts")});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_THAT(result.err, StartsWith("TARQUEL - fatal Error: PCI Error: "));
    EXPECT_THAT(result.err, HasSubstr(missing));
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << "one line, no abort report";
}

}  // namespace
