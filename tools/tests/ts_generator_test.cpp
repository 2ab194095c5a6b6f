/*
 * Checks generated transport stream packets for timing and continuity over three seconds at
 * several rates, for the exact bytes of tables and payloads, and for the refusal of unusable
 * settings. generate makes the packets in memory from a fresh generator, and small readers take
 * fields from them by their position. The tests rely on a fixed opening, the first PCR, then the
 * PAT, then the PMT, and on equal configurations giving equal packets, which is how a written file
 * is compared with packets in memory.
 */
#include "orv/tools/ts_generator.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "orv/cpp_utils/errors.h"
#include "orv/testsupport/case_name.h"
#include "orv/testsupport/temp_directory.h"
#include "ts_test_reading.h"

namespace {

using Orv::Testing::Packet;
using Orv::Tools::TsGenerator;
using Orv::Tools::TsGeneratorConfig;

// Each call starts a new stream at packet 0. The reference from emplace_back is used before the
// next one can move the vector's storage.
std::vector<Packet> generate(const TsGeneratorConfig& config, uint64_t count)
{
    TsGenerator generator(config);
    std::vector<Packet> packets;
    for (uint64_t made = 0; made < count; ++made) {
        generator.nextPacket(packets.emplace_back().data());
    }
    return packets;
}

// 27 MHz ticks between two PCRs, across one wrap.
uint64_t pcrDistance(uint64_t earlier, uint64_t later)
{
    // Adding the period first keeps the unsigned subtraction from going below zero: from PcrPeriod
    // - 10 to 5 the result is 15.
    return (later + TsGenerator::PcrPeriod - earlier) % TsGenerator::PcrPeriod;
}

struct StreamCase {
    friend void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    uint64_t bitRate;
    uint32_t pcrIntervalMs;
    uint32_t pcrPid;  // 0x100 is a data PID, 0x200 is a PCR-only PID
    uint64_t firstPcr;
};

class TsGeneratorStreamTest : public ::testing::TestWithParam<StreamCase> {
protected:
    TsGeneratorConfig config() const
    {
        TsGeneratorConfig config;
        config.bitRate = GetParam().bitRate;
        config.pcrIntervalMs = GetParam().pcrIntervalMs;
        config.pcrPid = GetParam().pcrPid;
        config.firstPcr = GetParam().firstPcr;
        return config;
    }
    // Three seconds of stream, enough for several PSI and PCR periods.
    uint64_t packetCount() const { return 3 * GetParam().bitRate / 1504; }
};

TEST_P(TsGeneratorStreamTest, PcrsFollowTheBitRateWithinTheInterval)
{
    // A packet is 1504 bits, so three seconds at 1000000 bit/s come to 1994 packets, the part of
    // one being dropped.
    const std::vector<Packet> packets = generate(config(), packetCount());
    std::vector<std::pair<uint64_t, uint64_t>> pcrs;  // packet index, PCR
    for (size_t i = 0; i < packets.size(); ++i) {
        if (Orv::Testing::hasPcr(packets[i])) {
            EXPECT_EQ(Orv::Testing::pidOf(packets[i]), GetParam().pcrPid);
            pcrs.emplace_back(i, Orv::Testing::pcrOf(packets[i]));
        }
    }
    ASSERT_GT(pcrs.size(), 10U);
    EXPECT_EQ(pcrs.front().first, 0U);
    EXPECT_EQ(pcrs.front().second, GetParam().firstPcr);
    // The PCR clock makes 27000 ticks a millisecond, so 40 ms allow 1080000.
    const uint64_t maxTicks = uint64_t{GetParam().pcrIntervalMs} * 27000;
    for (size_t k = 1; k < pcrs.size(); ++k) {
        const uint64_t ticks = pcrDistance(pcrs[k - 1].second, pcrs[k].second);
        EXPECT_LE(ticks, maxTicks);
        // Exact arrival time of the packet at the bit rate, to the tick.
        const double exact = static_cast<double>(pcrs[k].first - pcrs[k - 1].first) * 1504 * 27e6 /
                             static_cast<double>(GetParam().bitRate);
        // PCRs are whole ticks, so the distance between two rounded values can differ from the
        // exact one by up to a tick. At 1000000 bit/s one packet lasts 40608 ticks.
        EXPECT_NEAR(static_cast<double>(ticks), exact, 1.0) << "PCR " << k;
    }
}

TEST_P(TsGeneratorStreamTest, ContinuityCountersCountPayloadPacketsPerPid)
{
    std::map<uint32_t, int> last;
    for (const Packet& packet : generate(config(), packetCount())) {
        ASSERT_EQ(packet[0], 0x47);
        const uint32_t pid = Orv::Testing::pidOf(packet);
        const int cc = packet[3] & 0x0F;
        const bool payload = (Orv::Testing::adaptationFieldControl(packet) & 1) != 0;
        // The first packet of a PID has nothing to be compared with and just sets the start. Later
        // a packet without payload repeats the counter, and 15 is followed by 0.
        if (last.count(pid) != 0) {
            EXPECT_EQ(cc, payload ? (last[pid] + 1) % 16 : last[pid]) << "PID " << pid;
        }
        last[pid] = cc;
    }
    // The set merges a PCR PID that is also a data PID: 0x100 leaves five PIDs, 0x200 makes six.
    // Comparing whole sets also catches a PID that does not belong.
    const std::set<uint32_t> expectedPids = {0, 0x1000, 0x100, 0x101, 0x102, GetParam().pcrPid};
    std::set<uint32_t> seen;
    for (const auto& entry : last) {
        seen.insert(entry.first);
    }
    EXPECT_EQ(seen, expectedPids);
}

// The lowest rate is 150400 bit/s: four packets of 1504 bits in each of the 25 intervals of 40 ms
// in a second. The wrap case starts 27000000 ticks, one second, before PcrPeriod, so its three
// seconds cross the wrap once.
INSTANTIATE_TEST_SUITE_P(Rates, TsGeneratorStreamTest,
                         ::testing::Values(StreamCase{"OneMbitPcrOnDataPid", 1000000, 40, 0x100, 0},
                                           StreamCase{"FourMbitPcrOnlyPid", 4000000, 100, 0x200, 0},
                                           StreamCase{"TwentyMbitOddRate", 20000003, 20, 0x100, 0},
                                           StreamCase{"LowestRateForTheInterval", 4 * 1504 * 25, 40, 0x100, 0},
                                           StreamCase{"WrapsInTheFirstSecond", 4000000, 40, 0x200,
                                                      TsGenerator::PcrPeriod - 27000000}),
                         Orv::Testing::caseName);

// The section of a PSI packet, CRC included: table_id up to the end of section_length.
std::vector<uint8_t> sectionOf(const Packet& packet)
{
    EXPECT_NE(packet[1] & 0x40, 0) << "payload_unit_start_indicator";
    // Byte 4 is the pointer_field, the count of bytes between it and the section. This position
    // holds just for packets without an adaptation field.
    const uint8_t* section = packet.data() + 5 + packet[4];
    // section_length counts what follows its own field, so the three bytes up to there are added:
    // B0 0D gives 13 + 3 = 16.
    const size_t length = 3 + (((section[1] & 0x0F) << 8) | section[2]);
    return {section, section + length};
}

TEST(TsGeneratorTest, PatIsTheWellKnownSingleProgramTable)
{
    // Transport stream 1, program 1 with its PMT on PID 0x1000, CRC 2A B1 04 B2:
    // the PAT that common muxers write, so the CRC is checked against theirs.
    const std::vector<Packet> packets = generate(TsGeneratorConfig{}, 2);
    // The 21 bytes are 4 of header, the pointer_field and 16 of section; what follows must be 0xFF
    // stuffing to the end of the packet.
    EXPECT_THAT(std::vector<uint8_t>(packets[1].begin(), packets[1].begin() + 21),
                ::testing::ElementsAre(0x47, 0x40, 0x00, 0x10, 0x00, 0x00, 0xB0, 0x0D, 0x00, 0x01, 0xC1, 0x00, 0x00,
                                       0x00, 0x01, 0xF0, 0x00, 0x2A, 0xB1, 0x04, 0xB2));
    EXPECT_TRUE(std::all_of(packets[1].begin() + 21, packets[1].end(), [](uint8_t b) { return b == 0xFF; }));
}

TEST(TsGeneratorTest, PmtListsTheDataPidsAndThePcrPid)
{
    TsGeneratorConfig config;
    config.pcrPid = 0x200;
    config.pids = {0x300, 0x301};
    config.pmtPid = 0x123;
    const std::vector<Packet> packets = generate(config, 3);
    ASSERT_EQ(Orv::Testing::pidOf(packets[2]), 0x123U);
    const std::vector<uint8_t> pmt = sectionOf(packets[2]);
    EXPECT_EQ(pmt[0], 0x02);
    EXPECT_EQ(((pmt[8] & 0x1F) << 8) | pmt[9], 0x200) << "PCR_PID";
    // Twelve bytes come before the stream list, the two streams take five each and the CRC four,
    // 26 in all. The exact size leaves no room for descriptors, which would shift the positions
    // read below.
    ASSERT_EQ(pmt.size(), 12U + 2 * 5 + 4);
    EXPECT_EQ(((pmt[13] & 0x1F) << 8) | pmt[14], 0x300);
    EXPECT_EQ(((pmt[18] & 0x1F) << 8) | pmt[19], 0x301);
}

TEST(TsGeneratorTest, PayloadsStartWithThePacketIndex)
{
    const std::vector<Packet> packets = generate(TsGeneratorConfig{}, 600);
    const Packet& data = packets[513];
    // Without an adaptation field the payload starts at byte 4. Index 513 is 2 * 256 + 1, so its
    // eight big-endian bytes end in 2, 1.
    ASSERT_EQ(Orv::Testing::adaptationFieldControl(data), 1U);
    EXPECT_THAT(std::vector<uint8_t>(data.begin() + 4, data.begin() + 12),
                ::testing::ElementsAre(0, 0, 0, 0, 0, 0, 2, 1));
}

TEST(TsGeneratorTest, WritesWholePacketsAndTheStartOfTheNextOne)
{
    const Orv::Testing::TempDirectory dir;
    TsGenerator generator(TsGeneratorConfig{});
    generator.writeFile(dir.file("a.ts"), 50, 100);
    EXPECT_EQ(std::filesystem::file_size(dir.file("a.ts")), 50U * 188 + 100);

    // One packet more than the 50 whole ones, since the last 100 bytes of the file come from
    // packet 50.
    const std::vector<Packet> all = generate(TsGeneratorConfig{}, 51);
    std::ifstream file(dir.file("a.ts"), std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    for (size_t i = 0; i < bytes.size(); ++i) {
        ASSERT_EQ(static_cast<uint8_t>(bytes[i]), all[i / 188][i % 188]) << "byte " << i;
    }
}

TEST(TsGeneratorTest, UnwritableFileIsAnIOError)
{
    TsGenerator generator(TsGeneratorConfig{});
    EXPECT_THAT([&] { generator.writeFile("/nonexistent-dir/a.ts", 1); },
                ::testing::ThrowsMessage<Orv::CppUtil::IOError>(::testing::HasSubstr("/nonexistent-dir/a.ts")));
}

struct BadConfigCase {
    friend void PrintTo(const BadConfigCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    TsGeneratorConfig config;
};

// Starts from the defaults and lets one lambda change them, so a case is refused for the field it
// sets. A plain function pointer is enough because the lambdas capture nothing.
TsGeneratorConfig with(void (*change)(TsGeneratorConfig&))
{
    TsGeneratorConfig config;
    change(config);
    return config;
}

class TsGeneratorBadConfigTest : public ::testing::TestWithParam<BadConfigCase> {};

TEST_P(TsGeneratorBadConfigTest, IsRefused)
{
    EXPECT_THROW(TsGenerator{GetParam().config}, Orv::CppUtil::InvalidArgumentError);
}

// Some values sit right past a limit: 101 ms, 150399 bit/s, and PcrPeriod, the first value a PCR
// cannot take. PID 0x1000 clashes because the default configuration has its PMT there.
INSTANTIATE_TEST_SUITE_P(
    Configs, TsGeneratorBadConfigTest,
    ::testing::Values(BadConfigCase{"NoPcrInterval", with([](TsGeneratorConfig& c) { c.pcrIntervalMs = 0; })},
                      BadConfigCase{"PcrIntervalAbove100ms", with([](TsGeneratorConfig& c) { c.pcrIntervalMs = 101; })},
                      BadConfigCase{"RateBelowFourPacketsPerInterval",
                                    with([](TsGeneratorConfig& c) { c.bitRate = 4 * 1504 * 25 - 1; })},
                      BadConfigCase{"ZeroRate", with([](TsGeneratorConfig& c) { c.bitRate = 0; })},
                      BadConfigCase{"NoDataPid", with([](TsGeneratorConfig& c) { c.pids.clear(); })},
                      BadConfigCase{"RepeatedDataPid", with([](TsGeneratorConfig& c) {
                                        c.pids = {0x100, 0x100};
                                    })},
                      BadConfigCase{"ReservedDataPid", with([](TsGeneratorConfig& c) { c.pids = {0x0F}; })},
                      BadConfigCase{"NullDataPid", with([](TsGeneratorConfig& c) { c.pids = {0x1FFF}; })},
                      BadConfigCase{"DataPidIsPmtPid", with([](TsGeneratorConfig& c) { c.pids = {0x1000}; })},
                      BadConfigCase{"PcrPidIsPmtPid", with([](TsGeneratorConfig& c) { c.pcrPid = 0x1000; })},
                      BadConfigCase{"FirstPcrBeyondRange",
                                    with([](TsGeneratorConfig& c) { c.firstPcr = TsGenerator::PcrPeriod; })}),
    Orv::Testing::caseName);

}  // namespace
