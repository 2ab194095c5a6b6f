/*
 * Runs the table dump command in-process against temporary device files and checks its exit
 * status, listing and error text. A test pokes words into a device first, then calls run(), which
 * passes the device paths as a command line would and collects both streams. The fixture gives
 * each of its tests a fresh pair of devices, so no poked word carries over.
 */
#include "table_dump_command.h"

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "orv/testsupport/case_name.h"
#include "orv/userspace_drivers/drivers/vek/vek_platform.h"
#include "orv/userspace_drivers/testsupport/temp_device.h"

namespace {

using Orv::Testing::TempDevice;
using ::testing::HasSubstr;
using ::testing::StartsWith;

struct CommandRun {
    int status;
    std::string out;
    std::string err;
};

CommandRun run(std::vector<std::string> arguments)
{
    // Inserted before any pointer is taken: the insertion can move the strings, which would leave
    // earlier c_str() results dangling.
    arguments.insert(arguments.begin(), "vek_dump_tables");
    std::vector<const char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(argument.c_str());
    }
    std::ostringstream out;
    std::ostringstream err;
    const int status = runTableDumpCommand(static_cast<int>(argv.size()), argv.data(), out, err);
    return {status, out.str(), err.str()};
}

std::size_t lineCount(const std::string& text)
{
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Both devices as the board leaves them: nothing in use in any table. The
// PHYS IN MAP feeds no input (255) rather than input 0, which a zero word
// would mean.
class TableDumpCommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Covers the words 0x80 to 0xBF. The full listing below expects no PHYS IN MAP line but
        // the one its test pokes.
        for (uint32_t word = 0x80; word < 0x80 + 64; ++word) {
            m_Tsio.poke(word, 0xFF);
        }
    }

    std::vector<std::string> devices() const { return {"-t", m_Tsio.path(), "-r", m_Router.path()}; }

    std::vector<std::string> devicesAnd(const std::vector<std::string>& more) const
    {
        std::vector<std::string> arguments = devices();
        arguments.insert(arguments.end(), more.begin(), more.end());
        return arguments;
    }

    TempDevice m_Tsio{Orv::Drivers::Vek::getTsioDeviceMemSize()};
    TempDevice m_Router{Orv::Drivers::Vek::getRouterDeviceMemSize()};
};

TEST_F(TableDumpCommandTest, ListsEveryTableWithItsEntriesInUse)
{
    // The map starts at word 0x80, so 0x82 is entry 2, here with TSIIDX 7. Router word 0x107 is
    // entry 7 of the TSI MAP: its low bits give PIDIDX 12 and bit 12 gives ENABLED.
    m_Tsio.poke(0x82, 7);
    m_Router.poke(0x107, 12 | 1U << 12);

    const CommandRun result = run(devices());
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, "IP LUT (" + m_Tsio.path() + "):\n" + "PHYS IN MAP (" + m_Tsio.path() + "):\n" +
                              "002 (0x00000082): PHYIIDX:02, TSIIDX:007\n" + "IP OUT LUT (" + m_Tsio.path() + "):\n" +
                              "PHYS OUT MAP (" + m_Tsio.path() + "):\n" + "PID LUT (" + m_Router.path() + "):\n" +
                              "TSI MAP (" + m_Router.path() + "):\n" +
                              "007 (0x00000107): TSIIDX:007, PIDIDX:0012, ENABLED:YES\n" + "O-PID MAP (" +
                              m_Router.path() + "):\n");
}

TEST_F(TableDumpCommandTest, ListsTheNamedTablesInListingOrder)
{
    // The names are given in the reverse of the expected order, so a listing that followed the
    // option would fail.
    const CommandRun result = run(devicesAnd({"-T", "tsimap,iplut"}));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "IP LUT (" + m_Tsio.path() + "):\nTSI MAP (" + m_Router.path() + "):\n");
}

TEST_F(TableDumpCommandTest, AllListsEveryEntryAndReservedEntryIsLeftOut)
{
    const CommandRun result = run(devicesAnd({"--table", "opidmap", "--all"}));
    EXPECT_EQ(result.status, 0);
    // One heading and 4095 entry lines. The next check ties 0001 directly to the heading, which
    // shows that entry 0 is the one left out.
    EXPECT_EQ(lineCount(result.out), 1U + 4095U);
    EXPECT_THAT(result.out, HasSubstr("):\n0001 (0x00004002): PIDIDX:0001,"));
}

TEST_F(TableDumpCommandTest, OtherBankListsThePidLutBankNotInUse)
{
    // Entry 3 takes the words 0x3006 and 0x3007. The first holds PID 256, with bit 13 giving
    // TSIIDX 1; the second holds PIDIDX 12, CPU_ROUTE in bit 13 and FILTIDX 255 in the top byte.
    m_Router.poke(0x3006, 256 | 1U << 13);
    m_Router.poke(0x3007, 12 | 1U << 13 | 255U << 24);

    EXPECT_EQ(run(devicesAnd({"-T", "pidlut"})).out, "PID LUT (" + m_Router.path() + "):\n");
    EXPECT_EQ(run(devicesAnd({"-T", "pidlut", "--other_bank"})).out,
              "PID LUT (" + m_Router.path() + "):\n" +
                  "003 (0x00003006): TSIIDX:001, PID:0x0100(0256), PIDIDX:0012, CPU_ROUTE:YES, OUT_ROUTE:NO, "
                  "FILTIDX:255\n");
}

TEST_F(TableDumpCommandTest, MapsOnlyTheDevicesOfTheNamedTables)
{
    // The tsio path cannot be opened, so success shows that a pidlut listing needs the router
    // device alone.
    const CommandRun result = run({"-t", "/nonexistent/tsio", "-r", m_Router.path(), "-T", "pidlut"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
}

struct ErrorCase {
    const char* name;
    std::vector<std::string> arguments;
    const char* error;
};

class TableDumpCommandErrorTest : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(TableDumpCommandErrorTest, ReportsOneLineAndExitsWithTwo)
{
    const CommandRun result = run(GetParam().arguments);
    EXPECT_EQ(result.status, 2);
    EXPECT_THAT(result.err, StartsWith(std::string("vek_dump_tables: ") + GetParam().error));
    EXPECT_EQ(lineCount(result.err), 1U);
    EXPECT_EQ(result.out, "");
}

// UnknownTable names a valid table first, so the empty listing also shows that nothing is printed
// before a bad name is refused. The MissingDevice text stops where the reason for the failure
// would follow.
INSTANTIATE_TEST_SUITE_P(
    Arguments, TableDumpCommandErrorTest,
    ::testing::Values(
        ErrorCase{"UnknownTable",
                  {"-T", "iplut,pidmap"},
                  "unknown table \"pidmap\"; one of: iplut, physin, ipout, physout, pidlut, tsimap, opidmap\n"},
        ErrorCase{"MissingDevice",
                  {"-t", "/nonexistent/tsio", "-T", "ipout"},
                  "PCI Error: Could not open device at path: /nonexistent/tsio. "},
        ErrorCase{"UnknownOption", {"--verbose"}, "Option"}),
    Orv::Testing::caseName);

TEST(TableDumpCommandHelpTest, PrintsTheOptions)
{
    const CommandRun result = run({"--help"});
    EXPECT_EQ(result.status, 0);
    EXPECT_THAT(result.out, HasSubstr("--tsio_dev"));
    EXPECT_THAT(result.out, HasSubstr("/dev/zozerir_pidlut"));
    EXPECT_EQ(result.err, "");
}

}  // namespace
