// What the real binary prints for help and for command-line errors, on which
// stream, and with which exit status.
#include <sys/wait.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <tuple>

#include <cxxopts.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "orv/tools/table_entries.h"

#include "app_test_support.h"
#include "emulator_e2e_test.h"

#include "orv/testsupport/case_name.h"
#include "orv/testsupport/child_process.h"

namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Holds its own copies of one ended process's streams and status, so a test can keep the usage
// text of a first run while it starts a second one.
struct Output {
    int exitCode;
    std::string out;
    std::string err;
};

class CommandLineTest : public EmulatorE2eTest {
protected:
    // Starts tarquel behind the fixture's own device arguments and blocks until it ends. A missing
    // end is recorded with EXPECT, since gtest's ASSERT macros cannot be used in a function that
    // returns a value; the caller therefore goes on with what was printed so far.
    Output run(const std::vector<std::string>& args)
    {
        start(args);
        const std::optional<int> status = m_Tarquel.waitForExit();
        EXPECT_TRUE(status.has_value()) << "tarquel did not end";
        // The -1 stands for a run that did not end, and none of the statuses expected here (0 and
        // 1) can match it.
        return {status ? Orv::Testing::exitCodeOf(*status) : -1, m_Tarquel.standardOutput(), m_Tarquel.standardError()};
    }

    // The usage as help prints it, checked once here.
    std::string usage()
    {
        // This costs a full run of the binary. The other tests compare against this text instead
        // of a literal, so a changed help text has to be adapted only in the help test.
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
    // Checked on the raw text, so the line breaks of the description and of the usage line count
    // here, unlike in the option checks below.
    EXPECT_THAT(text, StartsWith("tarquel (VEK Transport stream FPGA Emulator).\n"
                                 "Emulates the software connected data paths of the FPGA by snooping\n"
                                 "changes in the memory mapped control devices of the FPGA.\n"
                                 "Usage:\n  tarquel [OPTION...]\n"));
    // The wrapping falls away here, so the expected texts below must have single blanks and no
    // line breaks.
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
        // A substring check finds a missing or reworded option, but an additional option in the
        // help would go unnoticed.
        EXPECT_THAT(flat, HasSubstr(expected));
    }
}

// Each case has devices that do not exist: a run that got as far as the
// devices would end with the fatal error and status 1 instead.
struct UsageErrorCase {
    // gtest finds this by argument-dependent lookup and shows the case's name in its messages;
    // without it the parameter would be printed as raw bytes.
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
    // The fixture's devices come first on the command line, so these later -t and -r values
    // replace them.
    std::vector<std::string> args = {"-t", m_Dir.file("none"), "-r", m_Dir.file("none")};
    // The case's arguments must stay last: in MissingValue, --pktiodata_dev has to end the command
    // line, or it would find a following argument to take as its value.
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    const Output result = run(args);
    EXPECT_EQ(result.exitCode, 0);
    // Help that was asked for goes to standard output alone; after an error the same usage goes to
    // standard error, behind the error line.
    if (GetParam().error.empty()) {
        EXPECT_EQ(result.out, text);
        EXPECT_EQ(result.err, "");
        return;
    }
    EXPECT_EQ(result.err, GetParam().error + "\n" + text);
    if (GetParam().setUpStarted) {
        // MatchesRegex has to match the whole output, so this allows exactly one log line and
        // nothing after it.
        EXPECT_THAT(result.out,
                    ::testing::MatchesRegex("\\[[0-9:.]+\\] \\[info\\] Starting the tarquel application\n"));
    } else {
        EXPECT_EQ(result.out, "");
    }
}

using namespace Orv::Testing;

// The cases also fix an order of precedence. Help wins over malformed pairs, because those are
// examined later, but an unknown option wins over help, because parsing already fails on it.
// --help=no still shows the help: its presence counts, not its value. In PairAsNextArgument, -f
// takes a value only when it is attached, so the pair behind the blank is not used and the error
// quotes an empty text. The last four cases fail only after the start has been logged. The
// parser's messages come from the cxxopts exceptions themselves, so they follow the library's
// wording and quotes.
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
    Orv::Testing::caseName);

struct LongArgumentCase {
    const char* name;
    std::string text;  // the argument's start, filled up to its length
    char filler;
};

// Combine crosses the six forms with the two lengths, which gives twelve tests.
class CommandLineLongArgumentTest : public CommandLineTest,
                                    public ::testing::WithParamInterface<std::tuple<LongArgumentCase, std::size_t>> {};

// Beyond the limit, an argument of any form is refused before cxxopts parses it.
TEST_P(CommandLineLongArgumentTest, IsAnOptionErrorWithStatusZero)
{
    const auto& [form, length] = GetParam();
    const std::string text = usage();
    // The length covers the whole argument, option name included, and the expected error quotes
    // that same number.
    const Output result = run({argumentOfLength(form.text, length, form.filler)});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, "");
    // The fixture's devices take arguments 1 to 6.
    EXPECT_EQ(result.err, overlongArgumentText(7, length) + "\n" + text);
}

// 30 KiB, and the longest single argument that Linux passes to a program.
INSTANTIATE_TEST_SUITE_P(
    Forms, CommandLineLongArgumentTest,
    ::testing::Combine(::testing::Values(LongArgumentCase{"FileUriPair", "--file_uri_pair=udp://1.1.1.1:1 /", 'a'},
                                         LongArgumentCase{"TsioDev", "--tsio_dev=/", 'a'},
                                         LongArgumentCase{"ShortFileUriPair", "-f", 'a'},
                                         LongArgumentCase{"LongName", "--", 'a'},
                                         LongArgumentCase{"HelpValue", "--help=", 'a'},
                                         LongArgumentCase{"OddBytes", "--tsio_dev=/", '\xff'}),
                       ::testing::Values(std::size_t{30} * 1024, std::size_t{128} * 1024 - 1)),
    [](const auto& testCase) {
        // The length keeps the names unique, as gtest requires: FileUriPair30720 and
        // FileUriPair131071, for example.
        return std::string(std::get<0>(testCase.param).name) + std::to_string(std::get<1>(testCase.param));
    });

struct SmallStackCase {
    friend void PrintTo(const SmallStackCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    std::string argument;
    std::string error;  // the first line on standard error
};

// Three cases are exactly 8192 bytes long, so they still reach the parser and must fail there with
// its ordinary error. In the short option case -m is accepted and the first filler letter after it
// is the unknown option. The fourth, a well-formed pair of 102400 bytes, is refused for its length
// alone.
class CommandLineSmallStackTest : public CommandLineTest, public ::testing::WithParamInterface<SmallStackCase> {};

// cxxopts' regular expressions recursed once per byte of an argument: on a
// stack of 1 MiB an argument of 6000 bytes ended in SIGSEGV.
TEST_P(CommandLineSmallStackTest, EndsInTheErrorWithStatusZero)
{
    const std::string text = usage();
    // bash takes the first word after the script as $0 and the rest as "$@", so the binary's path
    // is what exec runs. The limit is in KiB and survives the exec. As exec replaces the shell,
    // the status is tarquel's own; a shell left in between would turn a death by signal into an
    // ordinary exit status.
    Orv::Testing::ChildProcess shell({"/bin/bash", "-c", "ulimit -s 1024 && exec \"$0\" \"$@\"", tarquelBinary(), "-t",
                                      m_Dir.file("none"), "-r", m_Dir.file("none"), GetParam().argument});
    const std::optional<int> status = shell.waitForExit();
    // Has to stop the test here, since the lines below dereference the status.
    ASSERT_TRUE(status.has_value()) << "tarquel did not end";
    ASSERT_FALSE(WIFSIGNALED(*status)) << "ended by signal " << WTERMSIG(*status);
    EXPECT_EQ(Orv::Testing::exitCodeOf(*status), 0);
    // Standard output is not compared, because it differs between the cases: a malformed pair is
    // reported after the start's log line, an unknown option before it.
    EXPECT_EQ(shell.standardError(), GetParam().error + "\n" + text);
}

// The two blanks before the slash make the pair malformed. The expected error quotes only the
// value, hence the substr(16) below: "--file_uri_pair=" has 16 characters.
const std::string LongPair = argumentOfLength("--file_uri_pair=udp://1.1.1.1:1  /", 8192);
const std::string LongName = argumentOfLength("--", 8192);

// The argument is the fifth, after the two devices.
INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLineSmallStackTest,
    ::testing::Values(SmallStackCase{"MalformedPairAtTheLimit", LongPair, malformedPairText(LongPair.substr(16))},
                      SmallStackCase{"UnknownLongNameAtTheLimit", LongName,
                                     cxxopts::exceptions::no_such_option(LongName.substr(2)).what()},
                      SmallStackCase{"ShortOptionsAtTheLimit", argumentOfLength("-m", 8192),
                                     cxxopts::exceptions::no_such_option("a").what()},
                      SmallStackCase{"PairBeyondTheLimit",
                                     argumentOfLength("--file_uri_pair=udp://1.1.1.1:1 /", 100 * 1024),
                                     overlongArgumentText(5, 100 * 1024)}),
    Orv::Testing::caseName);

struct SameFileCase {
    const char* name;
    // Must be spelled exactly as in the error message, as it serves both as the key into fileOf
    // and as part of the expected text.
    const char* option;  // the option that names the file the data path names too
    // The data path is then a symbolic link to the file, so comparing the two path strings would
    // not reveal that they are the same.
    bool viaLink;
    const char* tsName;
    bool tsExists = true;  // otherwise the data path would create the TS file, to be played back into itself
};

class CommandLineSameFileTest : public CommandLineTest, public ::testing::WithParamInterface<SameFileCase> {};

// The data device is emptied when it is opened: a control device cut short
// ended tarquel by SIGBUS, a TS file was played empty.
TEST_P(CommandLineSameFileTest, RefusesADataDeviceThatIsAnotherFileOfTheCommandLine)
{
    const SameFileCase& c = GetParam();
    // Both tables get an entry, so that the comparison of the bytes at the end has content to
    // lose.
    Orv::Tools::addInput(m_Tarquel.tsio(), 3, 7, "239.1.2.3", 5000);
    Orv::Tools::addCpuRoute(m_Tarquel.router(), 3, 7, 256);
    // For a missing TS file only the path is made up; nothing is written.
    const std::string ts = c.tsExists ? writeTs(c.tsName, 100) : m_Dir.file(c.tsName);
    const std::map<std::string, std::string> fileOf = {{"-t/--tsio_dev", m_Tarquel.tsio().path()},
                                                       {"-r/--router_dev", m_Tarquel.router().path()},
                                                       {"-f/--file_uri_pair", ts}};
    const std::string target = fileOf.at(c.option);
    std::string dataPath = target;
    if (c.viaLink) {
        // create_symlink does not need its target to exist. For MissingTsFileViaLink the link
        // dangles, and opening it for creation would create the TS file.
        dataPath = m_Dir.file("link");
        std::filesystem::create_symlink(target, dataPath);
    }
    const std::string before = fileBytes(target);

    // The pair is needed even where a device is the target: without one the run would end as a
    // usage error with status 0.
    const Output result = run({pair(uriOf(1), ts), "-P", dataPath});
    EXPECT_EQ(result.exitCode, 1);
    // The message must name the link as it was given, not the file it resolves to. The comparison
    // ends at "(../", so the text after that is left open.
    EXPECT_THAT(result.err, StartsWith("TARQUEL - fatal Error: Invalid Argument Error: -P/--pktiodata_dev \"" +
                                       dataPath + "\" names the same file as " + c.option + " \"" + target +
                                       "\"; writing the records would destroy it. (../"));
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << "one line, no abort report";
    EXPECT_EQ(fileBytes(target), before);
    // Refusing must not create the file either: where tsExists is false, the target must still be
    // absent.
    EXPECT_EQ(std::filesystem::exists(target), c.tsExists);
}

INSTANTIATE_TEST_SUITE_P(
    Files, CommandLineSameFileTest,
    ::testing::Values(SameFileCase{"TsioDevice", "-t/--tsio_dev", false, "a.ts"},
                      SameFileCase{"RouterDevice", "-r/--router_dev", false, "a.ts"},
                      SameFileCase{"TsFile", "-f/--file_uri_pair", false, "a.ts"},
                      SameFileCase{"TsioDeviceViaLink", "-t/--tsio_dev", true, "a.ts"},
                      SameFileCase{"TsFileViaLink", "-f/--file_uri_pair", true, "a.ts"},
                      SameFileCase{"TsFileWithOddBytes", "-f/--file_uri_pair", true, "\xff\x01.ts"},
                      SameFileCase{"MissingTsFile", "-f/--file_uri_pair", false, "out.ts", false},
                      SameFileCase{"MissingTsFileViaLink", "-f/--file_uri_pair", true, "out.ts", false}),
    Orv::Testing::caseName);

TEST_F(CommandLineTest, MissingDeviceFileIsFatalWithStatusOne)
{
    const std::string missing = m_Dir.file("no-tsio");
    // The later -t replaces the fixture's device. The pair is well formed, so the run gets past
    // the usage errors; a.ts is never written, yet the error must be about the device.
    const Output result = run({"-t", missing, pair(uriOf(1), "a.ts")});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_THAT(result.err, StartsWith("TARQUEL - fatal Error: PCI Error: "));
    EXPECT_THAT(result.err, HasSubstr(missing));
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << "one line, no abort report";
}

}  // namespace
