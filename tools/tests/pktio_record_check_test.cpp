/*
 * Checks PktioRecordCheck, which compares a data file of records with the packets that a TS file
 * should have routed to each TSIIDX. The fixture generates the TS file and takes the routed
 * packets of one PID from it; the tests write these to the data file as records, intact or spoilt.
 * A check is then opened on the finished file, told what to expect, and asked for its verdict and
 * its summary. The expected packets come from the same routedPackets that the fixture uses, so the
 * first test checks that function on its own.
 */
#include "orv/tools/pktio_record_check.h"

#include <fstream>
#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "orv/cpp_utils/errors.h"
#include "orv/testsupport/case_name.h"
#include "orv/testsupport/temp_directory.h"
#include "orv/tools/ts_generator.h"

namespace {

using Orv::Tools::PktioRecordCheck;
using Packet = PktioRecordCheck::Packet;

// The summary prints PIDs in decimal, so this one shows there as 256.
constexpr uint32_t PidA = 0x100;
constexpr uint32_t PidB = 0x101;

// A record is the TSIIDX in four bytes, lowest first, and then the packet: TSIIDX 3 is written as
// 03 00 00 00. The shifts make that order independent of the host's.
void appendRecord(std::ofstream& out, uint32_t tsiidx, const Packet& packet)
{
    const char header[4] = {static_cast<char>(tsiidx & 0xFF), static_cast<char>((tsiidx >> 8) & 0xFF),
                            static_cast<char>((tsiidx >> 16) & 0xFF), static_cast<char>(tsiidx >> 24)};
    out.write(header, 4);
    out.write(reinterpret_cast<const char*>(packet.data()), packet.size());
}

// A generated TS file and a data file that a test fills with records.
class PktioRecordCheckTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // 400 whole packets and 50 bytes of another, which must not turn up among the routed ones.
        Orv::Tools::TsGenerator(Orv::Tools::TsGeneratorConfig{}).writeFile(m_TsPath, 400, 50);
        m_RoutedA = PktioRecordCheck::routedPackets(m_TsPath, {PidA});
    }

    // Each call replaces the file's content. The stream closes on return, so the data is in the
    // file before a check opens it.
    void writeData(const std::vector<std::pair<uint32_t, Packet>>& records, size_t trailingBytes = 0)
    {
        std::ofstream out(m_DataPath, std::ios::binary | std::ios::trunc);
        for (const auto& [tsiidx, packet] : records) {
            appendRecord(out, tsiidx, packet);
        }
        out.write(std::string(trailingBytes, 'x').data(), static_cast<std::streamsize>(trailingBytes));
    }

    std::vector<std::pair<uint32_t, Packet>> recordsOf(uint32_t tsiidx, const std::vector<Packet>& packets)
    {
        std::vector<std::pair<uint32_t, Packet>> records;
        for (const Packet& packet : packets) {
            records.emplace_back(tsiidx, packet);
        }
        return records;
    }

    std::string summary(const PktioRecordCheck& check)
    {
        std::ostringstream out;
        check.printSummary(out);
        return out.str();
    }

    // Declared before the paths, whose initialisers ask it for their names.
    Orv::Testing::TempDirectory m_Dir;
    std::string m_TsPath = m_Dir.file("in.ts");
    std::string m_DataPath = m_Dir.file("pktio");
    std::vector<Packet> m_RoutedA;
};

TEST_F(PktioRecordCheckTest, RoutedPacketsAreTheWholePacketsOfThePidsInFileOrder)
{
    const std::vector<Packet> both = PktioRecordCheck::routedPackets(m_TsPath, {PidA, PidB});
    // Ends the test if there are too few packets for the rest to mean anything; the fault cases
    // rely on ten or more as well, since they change records up to index 9.
    ASSERT_GT(m_RoutedA.size(), 100U);
    EXPECT_GT(both.size(), m_RoutedA.size());
    uint64_t previousIndex = 0;
    // Bit 0x20 of byte 3 announces an adaptation field, whose length is in byte 4. A length of 7
    // puts the payload at byte 12; without the field it starts at byte 4.
    for (const Packet& packet : both) {
        // The generator's payload starts with the packet index after the header.
        const size_t payload = (packet[3] & 0x20) != 0 ? 5U + packet[4] : 4U;
        // Eight bytes, highest first: a last pair of 01 2C after zeros gives 300.
        uint64_t index = 0;
        for (size_t i = 0; i < 8; ++i) {
            index = (index << 8) | packet[payload + i];
        }
        EXPECT_LT(index, 400U) << "the partial 401st packet is not one";
        // Zero also stands for no packet seen yet, so the first one passes whatever its index;
        // from then on the indices must rise, which shows both file order and no repeats.
        EXPECT_TRUE(previousIndex == 0 || index > previousIndex);
        previousIndex = index;
    }
}

TEST_F(PktioRecordCheckTest, ExactRecordsMatchAndAreCountedPerTsiidxAndPid)
{
    std::vector<std::pair<uint32_t, Packet>> records = recordsOf(3, m_RoutedA);
    const std::vector<Packet> routedB = PktioRecordCheck::routedPackets(m_TsPath, {PidB});
    for (const Packet& packet : routedB) {
        records.emplace_back(7, packet);
    }
    writeData(records);

    PktioRecordCheck check(m_DataPath);
    check.expect(3, m_TsPath, {PidA});
    check.expect(7, m_TsPath, {PidB});
    EXPECT_TRUE(check.matches());
    EXPECT_EQ(check.recordCount(), m_RoutedA.size() + routedB.size());
    EXPECT_EQ(check.packetsOf(3), m_RoutedA);
    // A TSIIDX without records gives an empty list, not an error.
    EXPECT_TRUE(check.packetsOf(4).empty());
    const auto counts = check.countsPerTsiidxAndPid();
    EXPECT_EQ(counts.size(), 2U);
    EXPECT_EQ(counts.at({3, PidA}), m_RoutedA.size());
    EXPECT_EQ(counts.at({7, PidB}), routedB.size());
    EXPECT_THAT(summary(check), ::testing::AllOf(::testing::HasSubstr("TSIIDX 3 PID 256: "),
                                                 ::testing::HasSubstr("equal to the routed packets"),
                                                 ::testing::EndsWith("result: MATCH\n")));
}

// One way to spoil records that would otherwise match, and the words the summary must then
// contain. The spoil member is a plain function pointer, so the lambdas given for it cannot
// capture anything.
struct FaultCase {
    // GoogleTest finds this by argument-dependent lookup and prints the case's name instead of its
    // raw bytes.
    friend void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    void (*spoil)(std::vector<std::pair<uint32_t, Packet>>& records);
    size_t trailingBytes;
    const char* reported;
};

class PktioRecordCheckFaultTest : public PktioRecordCheckTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(PktioRecordCheckFaultTest, IsAMismatch)
{
    // The expectation below stays that of the full list, so the spoilt copy is the only difference
    // between the two.
    std::vector<std::pair<uint32_t, Packet>> records = recordsOf(3, m_RoutedA);
    GetParam().spoil(records);
    writeData(records, GetParam().trailingBytes);

    PktioRecordCheck check(m_DataPath);
    check.expect(3, m_TsPath, {PidA});
    EXPECT_FALSE(check.matches());
    EXPECT_THAT(summary(check),
                ::testing::AllOf(::testing::HasSubstr(GetParam().reported), ::testing::EndsWith("result: MISMATCH\n")));
}

// Record numbers count from 0: with record 5 erased its successor stands in its place, and a swap
// of 1 and 2 shows first at 1. The number for a missing last record depends on the generated file,
// so that case names none. The extra TSIIDX leaves the records of TSIIDX 3 whole, and 100 trailing
// bytes are too few for a record, so these two must be noticed apart from the packet comparison.
INSTANTIATE_TEST_SUITE_P(
    Faults, PktioRecordCheckFaultTest,
    ::testing::Values(
        FaultCase{"LostRecord", [](auto& r) { r.erase(r.begin() + 5); }, 0, "first difference at record 5"},
        FaultCase{"LastRecordMissing", [](auto& r) { r.pop_back(); }, 0, "expected, first difference at record"},
        FaultCase{"Reordered", [](auto& r) { std::swap(r[1], r[2]); }, 0, "first difference at record 1"},
        FaultCase{"ChangedByte", [](auto& r) { r[9].second[100] ^= 1; }, 0, "first difference at record 9"},
        FaultCase{"ExtraTsiidx", [](auto& r) { r.emplace_back(4, r.front().second); }, 0,
                  "unexpected records of TSIIDX 4"},
        FaultCase{"PartialRecord", [](auto&) {}, 100, "trailing partial record: 100 bytes"}),
    Orv::Testing::caseName);

// An empty data file can be opened and holds no records; the mismatch comes only from what was
// expected of it.
TEST_F(PktioRecordCheckTest, NoRecordsOfAnExpectedTsiidxIsAMismatch)
{
    writeData({});
    PktioRecordCheck check(m_DataPath);
    check.expect(3, m_TsPath, {PidA});
    EXPECT_FALSE(check.matches());
    EXPECT_EQ(check.recordCount(), 0U);
}

TEST_F(PktioRecordCheckTest, MissingFilesAreIOErrors)
{
    EXPECT_THROW(PktioRecordCheck(m_Dir.file("none")), Orv::CppUtil::IOError);
    // The data file has to exist here, so that the constructor succeeds and the error comes from
    // expect.
    writeData({});
    PktioRecordCheck check(m_DataPath);
    EXPECT_THROW(check.expect(1, m_Dir.file("none.ts"), {PidA}), Orv::CppUtil::IOError);
}

}  // namespace
