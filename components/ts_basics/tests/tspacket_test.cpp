/*
 * Checks how a TS packet's header, adaptation field and PCR are read from raw bytes, and how the
 * PID and continuity counter are written back. Each table row gives the leading bytes, makePacket
 * puts them into a zeroed packet, and the test compares the getters or the changed bytes with the
 * row. The setter tests also look at the bits around the written field, since these share bytes
 * with it. The last test replaces two virtual getters to see that the base class asks them and not
 * the bytes.
 */
#include "orv/ts_basics/tspacket.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "orv/testsupport/case_name.h"
#include "orv/testsupport/error_text.h"
#include "orv/ts/ts_errors.h"
#include "orv/ts_basics/ll_tspackets.h"
#include "packet_test_support.h"

namespace {

using Orv::Testing::caseName;
using Orv::Testing::errorText;
using Orv::Testing::makePacket;
using Orv::Testing::PacketErrorPrefix;
using Orv::Ts::LowlevInTSPacket;
using Orv::Ts::TSPacket;
using Orv::Ts::TsPacketError;
using Scrambling = TSPacket::ScramblingControl;
using ::testing::ThrowsMessage;

const char* const Source = "components/ts_basics/include/orv/ts_basics/tspacket.h";

// The fixed header fields, d[0] to d[3].
struct HeaderCase {
    const char* name;
    // Needs at least four bytes, because the test indexes 0 to 3 without a check.
    std::vector<std::uint8_t> head;
    bool validSync;
    std::uint16_t pid;
    bool transportError;
    bool payloadUnitStart;
    Scrambling scrambling;
    std::uint8_t continuityCounter;
};

class TSPacketHeaderTest : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(TSPacketHeaderTest, ReadsEveryFixedField)
{
    const HeaderCase& c = GetParam();
    // The bytes are passed one by one because an initializer_list cannot be built from a vector.
    const LowlevInTSPacket packet = makePacket({c.head[0], c.head[1], c.head[2], c.head[3]});

    EXPECT_EQ(packet.hasValidSyncByte(), c.validSync);
    EXPECT_EQ(packet.getPID(), c.pid);
    EXPECT_EQ(packet.getTransportErrorIndicator(), c.transportError);
    EXPECT_EQ(packet.getPayloadUnitStartIndicator(), c.payloadUnitStart);
    EXPECT_EQ(packet.getScramblingControl(), c.scrambling);
    EXPECT_EQ(packet.isScrambled(), c.scrambling != Scrambling::NotScrambled);
    EXPECT_EQ(packet.getContinuityCounter(), c.continuityCounter);
}

// In PidAcrossBothBytes, 0x41 sets the unit start flag and gives the PID's upper five bits as 1,
// so with 0x23 the PID is 0x123. Its 0x5A has 01 on top, UserDefined1, and 10 in the low four
// bits, the counter. LostSync shows that the other fields are still read when the sync byte is
// wrong.
INSTANTIATE_TEST_SUITE_P(
    Fields, TSPacketHeaderTest,
    ::testing::Values(
        HeaderCase{"NullPacket", {0x47, 0x1F, 0xFF, 0x10}, true, 8191, false, false, Scrambling::NotScrambled, 0},
        HeaderCase{"EveryBitSet", {0x47, 0xFF, 0xFF, 0xFF}, true, 8191, true, true, Scrambling::UserDefined3, 15},
        // transport_priority sits between the flags and the PID and belongs to neither.
        HeaderCase{"FlagsWithoutPid", {0x47, 0xE0, 0x00, 0x00}, true, 0, true, true, Scrambling::NotScrambled, 0},
        HeaderCase{
            "PidAcrossBothBytes", {0x47, 0x41, 0x23, 0x5A}, true, 0x123, false, true, Scrambling::UserDefined1, 10},
        HeaderCase{
            "ScramblingHighBitOnly", {0x47, 0x00, 0x64, 0x97}, true, 100, false, false, Scrambling::UserDefined2, 7},
        HeaderCase{"LostSync", {0x48, 0x00, 0x11, 0x10}, false, 0x11, false, false, Scrambling::NotScrambled, 0}),
    caseName);

// The adaptation field and what follows it, from d[3] on.
struct AdaptationCase {
    const char* name;
    // Begins with the control byte, where 0x20 announces an adaptation field and 0x10 a payload.
    // With an adaptation field, its length and then its flag byte follow.
    std::vector<std::uint8_t> fromByte3;
    bool payload;
    bool pcr;
    // Counted from d[0]: 4 without an adaptation field, otherwise 5 plus its length, held to 188.
    // Length 7 gives 12, and 0xB8 (184) would give 189 but yields 188. It is also 188 when the
    // control bits announce no payload.
    std::uint32_t payloadOffset;
    std::optional<std::uint64_t> pcrTicks;  // empty: getPCR must refuse
};

class TSPacketAdaptationTest : public ::testing::TestWithParam<AdaptationCase> {
protected:
    // Googletest makes a new fixture for each case, so these bytes always land in a packet that is
    // zero after its first three bytes.
    void SetUp() override
    {
        const std::vector<std::uint8_t>& bytes = GetParam().fromByte3;
        std::copy(bytes.begin(), bytes.end(), m_Packet.getData() + 3);
    }

    LowlevInTSPacket m_Packet = makePacket({0x47, 0x01, 0x00});
};

TEST_P(TSPacketAdaptationTest, FindsPayloadAndPcr)
{
    const AdaptationCase& c = GetParam();
    // Calls through this reference check what a const packet answers.
    const LowlevInTSPacket& constPacket = m_Packet;

    EXPECT_EQ(m_Packet.hasPayload(), c.payload);
    EXPECT_EQ(m_Packet.hasPCR(), c.pcr);
    // Compares addresses, not contents. An offset of 188 is the packet's end and must not be read;
    // it occurs even with hasPayload() true, when the adaptation field takes all the room.
    EXPECT_EQ(m_Packet.getPayload(), m_Packet.getData() + c.payloadOffset);
    EXPECT_EQ(constPacket.getPayload(), constPacket.getData() + c.payloadOffset);
    if (c.pcrTicks) {
        EXPECT_EQ(m_Packet.getPCR(), *c.pcrTicks);
    } else {
        // The call sits in a lambda because the matcher has to run it itself to catch the
        // exception.
        EXPECT_THAT([&] { m_Packet.getPCR(); }, ThrowsMessage<TsPacketError>(errorText(
                                                    PacketErrorPrefix + "Packet contains no PCR stamp", Source)));
    }
}

// The PCR is 300 times a 33-bit base plus a 9-bit extension. The base fills d[6] to d[9] and the
// top bit of d[10]; the extension is the lowest bit of d[10] and all of d[11]. So 0x80, 0x01 after
// four zero bytes gives 300 + 1 = 301, and 0xFE in place of 0x80 changes only the six reserved
// bits between them. In AdaptationFieldLengthMaximal the flag is set over zero bytes, which makes
// a PCR of 0 and not a missing one.
INSTANTIATE_TEST_SUITE_P(
    Fields, TSPacketAdaptationTest,
    ::testing::Values(
        AdaptationCase{"PayloadOnly", {0x10, 0x07, 0x10}, true, false, 4, std::nullopt},
        // Base 1 and extension 1.
        AdaptationCase{
            "SmallestPcrWithBothParts", {0x30, 0x07, 0x10, 0x00, 0x00, 0x00, 0x00, 0x80, 0x01}, true, true, 12, 301},
        // Base 2^33 - 1 and extension 299: one tick short of 300 * 2^33.
        AdaptationCase{
            "LargestPcr", {0x30, 0x07, 0x10, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x2B}, true, true, 12, 2576980377599ULL},
        AdaptationCase{
            "ReservedPcrBitsIgnored", {0x30, 0x07, 0x10, 0x00, 0x00, 0x00, 0x00, 0xFE, 0x01}, true, true, 12, 301},
        // Base 610839793, extension 291: every byte lands at its own place.
        AdaptationCase{
            "PcrBytesInPlace", {0x30, 0x07, 0x10, 0x12, 0x34, 0x56, 0x78, 0x81, 0x23}, true, true, 12, 183251938191ULL},
        AdaptationCase{
            "AdaptationOnlyWithPcr", {0x20, 0xB7, 0x10, 0x00, 0x00, 0x00, 0x00, 0x80, 0x01}, false, true, 188, 301},
        AdaptationCase{"AdaptationOnlyWithoutPcr", {0x20, 0xB7, 0x00}, false, false, 188, std::nullopt},
        AdaptationCase{"ReservedFieldControl", {0x00, 0x07, 0x10}, false, false, 188, std::nullopt},
        AdaptationCase{"PcrFlagClear", {0x30, 0x07, 0x00, 0x12, 0x34}, true, false, 12, std::nullopt},
        // Without a flag byte, d[5] is payload and its PCR_flag bit means nothing.
        AdaptationCase{"EmptyAdaptationFieldWithFlagByteSet", {0x30, 0x00, 0x10}, true, false, 5, std::nullopt},
        AdaptationCase{"FlagBytesWithoutAdaptationField",
                       {0x10, 0x07, 0x10, 0x00, 0x00, 0x00, 0x00, 0x80, 0x01},
                       true,
                       false,
                       4,
                       std::nullopt},
        AdaptationCase{"AdaptationFieldLeavesOnePayloadByte", {0x30, 0xB6, 0x00}, true, false, 187, std::nullopt},
        AdaptationCase{"AdaptationFieldFillsPacket", {0x30, 0xB7, 0x00}, true, false, 188, std::nullopt},
        // A corrupt length must not lead a payload reader past the packet.
        AdaptationCase{"AdaptationFieldOneTooLong", {0x30, 0xB8, 0x00}, true, false, 188, std::nullopt},
        AdaptationCase{"AdaptationFieldLengthMaximal", {0x30, 0xFF, 0x10}, true, true, 188, 0}),
    caseName);

struct SetPidCase {
    const char* name;
    std::uint8_t byte1Before;
    std::uint8_t byte2Before;
    // May be wider than the 13-bit field; the surplus high bits must not reach the flags in d[1].
    std::uint16_t pid;
    std::uint8_t byte1After;
    std::uint8_t byte2After;
};

class TSPacketSetPidTest : public ::testing::TestWithParam<SetPidCase> {};

TEST_P(TSPacketSetPidTest, WritesThirteenBitsAndKeepsTheFlags)
{
    const SetPidCase& c = GetParam();
    // The sync byte and 0x1A stand on either side of the PID bytes to reveal a write that goes too
    // far.
    LowlevInTSPacket packet = makePacket({0x47, c.byte1Before, c.byte2Before, 0x1A});

    packet.setPID(c.pid);

    const std::uint8_t* d = packet.getData();
    EXPECT_EQ(d[0], 0x47);
    EXPECT_EQ(d[1], c.byte1After);
    EXPECT_EQ(d[2], c.byte2After);
    EXPECT_EQ(d[3], 0x1A);
    EXPECT_EQ(packet.getPID(), c.pid & 0x1FFF);
}

// ReplacesOldPid starts from 0x5F, bits 010 and 11111. The upper three stay and the lower five
// become 00001, giving 0x41; a setter that only ORed the new PID in would leave 0x5F.
INSTANTIATE_TEST_SUITE_P(Pids, TSPacketSetPidTest,
                         ::testing::Values(SetPidCase{"LargestPid", 0xE0, 0x00, 8191, 0xFF, 0xFF},
                                           SetPidCase{"WrapsToZero", 0xE0, 0x00, 8192, 0xE0, 0x00},
                                           SetPidCase{"ReplacesOldPid", 0x5F, 0xFF, 0x0100, 0x41, 0x00},
                                           SetPidCase{"HighBitsDropped", 0x00, 0x00, 0xFFFF, 0x1F, 0xFF}),
                         caseName);

struct ContinuityCase {
    const char* name;
    std::uint8_t byte3Before;
    // Only the low four bits may be stored; the upper four of d[3] hold the scrambling and
    // adaptation field control bits.
    std::uint8_t cc;
    std::uint8_t byte3After;
};

class TSPacketContinuityTest : public ::testing::TestWithParam<ContinuityCase> {};

TEST_P(TSPacketContinuityTest, WritesFourBitsAndKeepsTheRest)
{
    const ContinuityCase& c = GetParam();
    LowlevInTSPacket packet = makePacket({0x47, 0x00, 0x00, c.byte3Before});

    packet.setContinuityCounter(c.cc);

    EXPECT_EQ(packet.getData()[3], c.byte3After);
    EXPECT_EQ(packet.getContinuityCounter(), c.cc & 0x0F);
}

// 17 is 0x11, so 1 is stored and 0xF0 becomes 0xF1. ZeroClearsCounter fails if the old counter is
// not cleared before the new one goes in.
INSTANTIATE_TEST_SUITE_P(Counters, TSPacketContinuityTest,
                         ::testing::Values(ContinuityCase{"SeventeenWritesOne", 0xF0, 17, 0xF1},
                                           ContinuityCase{"ZeroClearsCounter", 0xFF, 0, 0xF0},
                                           ContinuityCase{"FifteenKeepsFlagsClear", 0x00, 15, 0x0F},
                                           ContinuityCase{"HighBitsDropped", 0x5A, 0xFF, 0x5F}),
                         caseName);

// Stands for a packet class that decides scrambling and PCR presence by
// other means than the header bits.
class OverridingPacket : public LowlevInTSPacket {
public:
    OverridingPacket()
        : LowlevInTSPacket(Orv::Ts::TotalPacketSize<Orv::Testing::RecordSize>{})
    {
        // These bytes say the opposite of the overrides below: not scrambled, and a PCR of 301
        // present. A base class that looked at the bytes would therefore give a different answer.
        Orv::Testing::writePacket(*this, {0x47, 0x00, 0x00, 0x30, 0x07, 0x10, 0x00, 0x00, 0x00, 0x00, 0x80, 0x01});
    }

    Scrambling getScramblingControl() const override { return Scrambling::UserDefined2; }
    bool hasPCR() const override { return false; }
};

TEST(TSPacketTest, HonoursOverridesOfScramblingAndPcrPresence)
{
    const OverridingPacket packet;
    // Calling through the base class shows that its own isScrambled() and getPCR() reach the
    // overrides.
    const TSPacket& view = packet;

    EXPECT_TRUE(view.isScrambled());
    // Throws although the bytes hold a complete PCR, because the overridden hasPCR() says there is
    // none.
    EXPECT_THROW(view.getPCR(), TsPacketError);
}

}  // namespace
