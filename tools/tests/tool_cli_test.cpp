// The generator and checker as a user runs them.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <list>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "orv/testsupport/child_process.h"
#include "orv/testsupport/temp_directory.h"
#include "orv/tools/pktio_record_check.h"
#include "orv/userspace_drivers/drivers/vek/ts/diag/iplut_diag.h"
#include "orv/userspace_drivers/drivers/vek/ts/diag/pidlut_diag.h"
#include "orv/userspace_drivers/drivers/vek/vek_platform.h"
#include "orv/userspace_drivers/interfaces/pci/pciif.h"

namespace {

using Orv::Testing::ChildProcess;
using ::testing::HasSubstr;

// Without the variable the path is empty, and SetUp turns that into a failure before a test body
// runs.
std::string tool(const char* name)
{
    const char* dir = std::getenv("TARQUEL_TOOLS_DIR");
    return dir != nullptr ? std::string(dir) + "/" + name : "";
}

struct ToolRun {
    int exitCode;
    std::string out;
    std::string err;
};

// Runs a tool to its end and collects its status and output. A child whose status does not arrive
// is recorded as a failure and gets -1, so a comparison with 0, 1 or 2 fails as well.
ToolRun run(const std::vector<std::string>& argv)
{
    ChildProcess child(argv);
    const std::optional<int> status = child.waitForExit();
    EXPECT_TRUE(status.has_value()) << argv.front() << " did not end";
    return {status ? Orv::Testing::exitCodeOf(*status) : -1, child.standardOutput(), child.standardError()};
}

class ToolCliTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(m_Tsgen.empty()) << "TARQUEL_TOOLS_DIR not set"; }

    // Records of tsiidx for every packet of the file with one of the pids.
    void writeRecords(const std::string& tsPath, uint32_t tsiidx, const std::set<uint32_t>& pids)
    {
        std::ofstream out(m_Data, std::ios::binary | std::ios::trunc);
        for (const auto& packet : Orv::Tools::PktioRecordCheck::routedPackets(tsPath, pids)) {
            // The index sits in the first header byte alone, so a tsiidx above 255 would lose its
            // upper bits. With the packet's 188 bytes this makes a 192-byte record.
            const char header[4] = {static_cast<char>(tsiidx), 0, 0, 0};
            out.write(header, 4);
            out.write(reinterpret_cast<const char*>(packet.data()), packet.size());
        }
    }

    std::string m_Tsgen = tool("tarquel_tsgen");
    std::string m_Tables = tool("tarquel_tables");
    std::string m_Check = tool("tarquel_check");
    // Declared before the paths below, since members are initialised in declaration order and the
    // paths are built from it.
    Orv::Testing::TempDirectory m_Dir;
    // The blank in the name puts the --expect text to the test: the path at its end must survive
    // as one piece.
    std::string m_Ts = m_Dir.file("with blank.ts");
    std::string m_Data = m_Dir.file("pktio");
};

TEST_F(ToolCliTest, GeneratorWritesTheAskedLength)
{
    const ToolRun gen = run({m_Tsgen, "--output", m_Ts, "--packets", "100", "--partial", "10", "--rate", "2000000"});
    EXPECT_EQ(gen.exitCode, 0) << gen.err;
    EXPECT_THAT(gen.out, HasSubstr("100 packets (18800 bytes) + 10 bytes, 2000000 bit/s"));
    EXPECT_EQ(std::filesystem::file_size(m_Ts), 100U * 188 + 10);

    // One packet is 188 * 8 = 1504 bits, so 1504000 bit/s is 1000 packets a second and half a
    // second is 500.
    EXPECT_EQ(run({m_Tsgen, "-o", m_Ts, "--duration", "0.5", "--rate", "1504000"}).exitCode, 0);
    EXPECT_EQ(std::filesystem::file_size(m_Ts), 500U * 188);
    // A size is rounded down to whole packets: 1000 / 188 gives 5, so 940 bytes. The file held
    // 94000 bytes before, so the check also shows that old content is cut off.
    EXPECT_EQ(run({m_Tsgen, "-o", m_Ts, "--size", "1000"}).exitCode, 0);
    EXPECT_EQ(std::filesystem::file_size(m_Ts), 5U * 188);
}

// The rows are a PCR interval above 100 ms, two lengths at once, a partial packet as long as a
// whole one, no output path and an unknown option.
TEST_F(ToolCliTest, GeneratorRefusesBadSettingsWithStatus2)
{
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"-o", m_Ts, "--pcr-interval-ms", "200"},
                                               {"-o", m_Ts, "--packets", "1", "--size", "188"},
                                               {"-o", m_Ts, "--partial", "188"},
                                               {"--packets", "1"},
                                               {"-o", m_Ts, "--bogus"}}) {
        std::vector<std::string> argv = {m_Tsgen};
        argv.insert(argv.end(), args.begin(), args.end());
        const ToolRun gen = run(argv);
        EXPECT_EQ(gen.exitCode, 2) << args.back();
        EXPECT_THAT(gen.err, HasSubstr("tarquel_tsgen: "));
    }
}

TEST_F(ToolCliTest, CheckerGivesItsVerdictInTheExitStatus)
{
    ASSERT_EQ(run({m_Tsgen, "-o", m_Ts, "--packets", "300"}).exitCode, 0);
    // The records hold PIDs 0x100 and 0x102, which are 256 and 258 in the expectations below; the
    // checker must read both notations.
    writeRecords(m_Ts, 9, {0x100, 0x102});

    const ToolRun equal = run({m_Check, "--data", m_Data, "--expect", "9 0x100,258 " + m_Ts});
    EXPECT_EQ(equal.exitCode, 0) << equal.out << equal.err;
    EXPECT_THAT(equal.out, HasSubstr("result: MATCH"));

    // PID 258 is in the records but not in the expectation, so records beyond the expected ones
    // must count as a mismatch too.
    const ToolRun missingPid = run({m_Check, "--data", m_Data, "--expect", "9 256 " + m_Ts});
    EXPECT_EQ(missingPid.exitCode, 1);
    EXPECT_THAT(missingPid.out, HasSubstr("result: MISMATCH"));

    const ToolRun twoInputs =
        run({m_Check, "-d", m_Data, "--expect", "9 256,258 " + m_Ts, "--expect", "10 256 " + m_Ts});
    EXPECT_EQ(twoInputs.exitCode, 1) << "TSIIDX 10 has no records";

    const ToolRun summaryOnly = run({m_Check, "-d", m_Data});
    EXPECT_EQ(summaryOnly.exitCode, 0);
    EXPECT_THAT(summaryOnly.out, HasSubstr("TSIIDX 9 PID 258: "));

    // Status 2 keeps input that cannot be used apart from status 1, a completed comparison that
    // failed.
    EXPECT_EQ(run({m_Check, "-d", m_Dir.file("none")}).exitCode, 2);
    EXPECT_EQ(run({m_Check, "-d", m_Data, "--expect", "nine"}).exitCode, 2);
}

// The table writer against the drivers' own readers, as the emulator reads.
class TableToolTest : public ToolCliTest {
protected:
    int tables(std::vector<std::string> args)
    {
        args.insert(args.begin(), {m_Tables, "--tsio_dev", m_Tsio, "--router_dev", m_Router});
        return run(args).exitCode;
    }

    // Opens the device file afresh at each call, so it shows what the last tool process left
    // there. pidLut does the same for the router file.
    std::list<Orv::Drivers::Vek::IpInEntry> ipLut()
    {
        Orv::Pci::PciIf device(m_Tsio, Orv::Drivers::Vek::getTsioDeviceMemSize(), 0);
        return Orv::Drivers::Vek::readIpLut(device, 0, Orv::Drivers::Vek::getIpLutSize(), false);
    }

    std::list<Orv::Drivers::Vek::PidLutEntry> pidLut()
    {
        Orv::Pci::PciIf device(m_Router, Orv::Drivers::Vek::getRouterDeviceMemSize(), 0);
        return Orv::Drivers::Vek::readPidLut(device, 0, Orv::Drivers::Vek::getPidLutSize(), false);
    }

    std::string m_Tsio = m_Dir.file("tsio");
    std::string m_Router = m_Dir.file("router");
};

TEST_F(TableToolTest, CreatesDeviceFilesOfTheBoardsSizesWithEmptyTables)
{
    ASSERT_EQ(tables({"create"}), 0);
    EXPECT_EQ(std::filesystem::file_size(m_Tsio), 0x4000U);
    EXPECT_EQ(std::filesystem::file_size(m_Router), 0x20000U);
    EXPECT_TRUE(ipLut().empty());
    EXPECT_TRUE(pidLut().empty());
}

// The first number given to add-input and add-route is the one that remove-input and remove-route
// take later. It is not part of the entries compared here, which start with the 7.
TEST_F(TableToolTest, AddsAndRemovesInputsAndCpuRoutes)
{
    ASSERT_EQ(tables({"create"}), 0);
    ASSERT_EQ(tables({"add-input", "3", "7", "239.1.2.3", "5000"}), 0);
    ASSERT_EQ(tables({"add-route", "10", "7", "0x100"}), 0);
    ASSERT_EQ(tables({"add-route", "11", "7", "257"}), 0);

    ASSERT_EQ(ipLut().size(), 1U);
    EXPECT_EQ(ipLut().front(), Orv::Drivers::Vek::IpInEntry(7, "239.1.2.3", 5000));
    const std::list<Orv::Drivers::Vek::PidLutEntry> routes = pidLut();
    ASSERT_EQ(routes.size(), 2U);
    EXPECT_EQ(routes.front(), Orv::Drivers::Vek::PidLutEntry(7, 0x100, 1, false, true));
    EXPECT_EQ(routes.back().getPid(), 257U);

    ASSERT_EQ(tables({"remove-route", "10"}), 0);
    ASSERT_EQ(pidLut().size(), 1U);
    EXPECT_EQ(pidLut().front().getPid(), 257U);
    ASSERT_EQ(tables({"remove-input", "3"}), 0);
    EXPECT_TRUE(ipLut().empty());

    ASSERT_EQ(tables({"clear"}), 0);
    EXPECT_TRUE(pidLut().empty());
}

// Among the rows, 300 is no IPv4 octet, the second add-input has no port, and PID 8192 is one
// above the 13-bit maximum of 8191.
TEST_F(TableToolTest, RefusesBadCommandsWithStatus2)
{
    ASSERT_EQ(tables({"create"}), 0);
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"add-input", "3", "7", "300.1.2.3", "5000"},
                                               {"add-input", "3", "7", "239.1.2.3"},
                                               {"add-route", "2048", "7", "256"},
                                               {"add-route", "1", "7", "8192"},
                                               {"remove-input", "x"},
                                               {"frobnicate"},
                                               {}}) {
        EXPECT_EQ(tables(args), 2) << (args.empty() ? "no command" : args.front());
    }
    // A refused command must leave the tables as create made them.
    EXPECT_TRUE(ipLut().empty());
    EXPECT_TRUE(pidLut().empty());
}

// A process that ends never gets ready: the wait says so as it ends, whether
// the process is still a zombie or already reaped, rather than at its deadline.
TEST_F(TableToolTest, WaitReadyFailsWithStatus2ForAProcessThatEnds)
{
    // The program ends at once, but its process id stays taken until waitForExit collects the
    // status, so the first wait-ready can meet a zombie.
    ChildProcess unreaped({"/bin/true"});
    const ToolRun whileItEnds = run({m_Tables, "wait-ready", std::to_string(unreaped.pid())});
    EXPECT_EQ(whileItEnds.exitCode, 2);
    EXPECT_THAT(whileItEnds.err, HasSubstr("tarquel_tables: process " + std::to_string(unreaped.pid()) + " ended"));

    // Collecting the status frees the id, so the second wait-ready is given the id of a process
    // that is gone.
    ASSERT_TRUE(unreaped.waitForExit().has_value());
    EXPECT_EQ(run({m_Tables, "wait-ready", std::to_string(unreaped.pid())}).exitCode, 2);
}

}  // namespace
