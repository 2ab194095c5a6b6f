// The generator and checker as a user runs them.
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "orv/tools/child_process.h"
#include "orv/tools/pktio_record_check.h"
#include "orv/tools/temp_directory.h"

namespace {

using Orv::Tools::ChildProcess;
using ::testing::HasSubstr;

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

ToolRun run(const std::vector<std::string>& argv)
{
    ChildProcess child(argv);
    const std::optional<int> status = child.waitForExit();
    EXPECT_TRUE(status.has_value()) << argv.front() << " did not end";
    return {status ? Orv::Tools::exitCodeOf(*status) : -1, child.standardOutput(), child.standardError()};
}

class ToolCliTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(m_Tsgen.empty()) << "TARQUEL_TOOLS_DIR not set"; }

    // Records of tsiidx for every packet of the file with one of the pids.
    void writeRecords(const std::string& tsPath, uint32_t tsiidx, const std::set<uint32_t>& pids)
    {
        std::ofstream out(m_Data, std::ios::binary | std::ios::trunc);
        for (const auto& packet : Orv::Tools::PktioRecordCheck::routedPackets(tsPath, pids)) {
            const char header[4] = {static_cast<char>(tsiidx), 0, 0, 0};
            out.write(header, 4);
            out.write(reinterpret_cast<const char*>(packet.data()), packet.size());
        }
    }

    std::string m_Tsgen = tool("tarquel_tsgen");
    std::string m_Check = tool("tarquel_check");
    Orv::Tools::TempDirectory m_Dir;
    std::string m_Ts = m_Dir.file("with blank.ts");
    std::string m_Data = m_Dir.file("pktio");
};

TEST_F(ToolCliTest, GeneratorWritesTheAskedLength)
{
    const ToolRun gen = run({m_Tsgen, "--output", m_Ts, "--packets", "100", "--partial", "10", "--rate", "2000000"});
    EXPECT_EQ(gen.exitCode, 0) << gen.err;
    EXPECT_THAT(gen.out, HasSubstr("100 packets (18800 bytes) + 10 bytes, 2000000 bit/s"));
    EXPECT_EQ(std::filesystem::file_size(m_Ts), 100U * 188 + 10);

    EXPECT_EQ(run({m_Tsgen, "-o", m_Ts, "--duration", "0.5", "--rate", "1504000"}).exitCode, 0);
    EXPECT_EQ(std::filesystem::file_size(m_Ts), 500U * 188);
    EXPECT_EQ(run({m_Tsgen, "-o", m_Ts, "--size", "1000"}).exitCode, 0);
    EXPECT_EQ(std::filesystem::file_size(m_Ts), 5U * 188);
}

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
    writeRecords(m_Ts, 9, {0x100, 0x102});

    const ToolRun equal = run({m_Check, "--data", m_Data, "--expect", "9 0x100,258 " + m_Ts});
    EXPECT_EQ(equal.exitCode, 0) << equal.out << equal.err;
    EXPECT_THAT(equal.out, HasSubstr("result: MATCH"));

    const ToolRun missingPid = run({m_Check, "--data", m_Data, "--expect", "9 256 " + m_Ts});
    EXPECT_EQ(missingPid.exitCode, 1);
    EXPECT_THAT(missingPid.out, HasSubstr("result: MISMATCH"));

    const ToolRun twoInputs =
        run({m_Check, "-d", m_Data, "--expect", "9 256,258 " + m_Ts, "--expect", "10 256 " + m_Ts});
    EXPECT_EQ(twoInputs.exitCode, 1) << "TSIIDX 10 has no records";

    const ToolRun summaryOnly = run({m_Check, "-d", m_Data});
    EXPECT_EQ(summaryOnly.exitCode, 0);
    EXPECT_THAT(summaryOnly.out, HasSubstr("TSIIDX 9 PID 258: "));

    EXPECT_EQ(run({m_Check, "-d", m_Dir.file("none")}).exitCode, 2);
    EXPECT_EQ(run({m_Check, "-d", m_Data, "--expect", "nine"}).exitCode, 2);
}

}  // namespace
