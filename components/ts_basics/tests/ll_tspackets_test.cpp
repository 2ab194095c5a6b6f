/*
 * Checks where LowlevInTSPacket places the packet in its container, who owns the container after a
 * move, and what a dead packet refuses. The first tests build packets of several sizes directly.
 * The others share a fixture that moves a filled packet away and keeps both ends, so they can
 * compare the live target with the dead source. Expected error texts are matched whole except for
 * the line number, so rewording a message in the header breaks them.
 */
#include "orv/ts_basics/ll_tspackets.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "orv/testsupport/case_name.h"
#include "orv/testsupport/error_text.h"
#include "orv/ts/ts_errors.h"
#include "packet_test_support.h"

namespace {

using Orv::Testing::errorText;
using Orv::Testing::makePacket;
using Orv::Testing::PacketErrorPrefix;
using Orv::Testing::RecordSize;
using Orv::Ts::LowlevInTSPacket;
using Orv::Ts::TotalPacketSize;
using Orv::Ts::TsPacketError;
using ::testing::ThrowsMessage;

// Must follow the header if it moves, because errorText() matches this path in the thrown message.
const char* const Source = "components/ts_basics/include/orv/ts_basics/ll_tspackets.h";

// Checked by the compiler: making the packet copyable stops the build rather than failing a test.
static_assert(!std::is_copy_constructible_v<LowlevInTSPacket>, "a packet is moved, never copied");
static_assert(!std::is_copy_assignable_v<LowlevInTSPacket>, "a packet is moved, never copied");
static_assert(std::is_move_constructible_v<LowlevInTSPacket>, "packets are queued by moving");

const char* const TOO_SMALL_TEXT =
    "Cannot reset data container of the packet. template parameter TOTAL_PACKET_SIZE is less than 188 bytes.";

// A template because the size is a template argument of the constructor. The packet must start at
// size minus 188: offset 4 for 192, 0 for 188 and 836 for 1024.
template <std::uint32_t TOTAL_PACKET_SIZE> void expectPacketAtEndOfContainer()
{
    LowlevInTSPacket packet(TotalPacketSize<TOTAL_PACKET_SIZE>{});
    // Selects the const overload of getData(), which must give the same address as the other.
    const LowlevInTSPacket& constPacket = packet;

    EXPECT_FALSE(packet.isDead());
    EXPECT_EQ(packet.getTotalSize(), TOTAL_PACKET_SIZE);
    EXPECT_EQ(packet.getData(), packet.getWriteData() + (TOTAL_PACKET_SIZE - 188));
    EXPECT_EQ(constPacket.getData(), packet.getData());
}

TEST(LowlevInTSPacketTest, PutsThePacketBehindTheOwnersHeader)
{
    expectPacketAtEndOfContainer<192>();
    expectPacketAtEndOfContainer<188>();
    expectPacketAtEndOfContainer<1024>();
}

TEST(LowlevInTSPacketTest, RefusesContainersTooSmallForAPacket)
{
    // 187 is the largest size that is refused. Size 0 gives the same text and not the one for
    // default created packets, since the constructor goes straight to renewContainer() and only
    // reset() tests for 0.
    EXPECT_THAT([] { LowlevInTSPacket packet(TotalPacketSize<187>{}); },
                ThrowsMessage<TsPacketError>(errorText(PacketErrorPrefix + TOO_SMALL_TEXT, Source)));
    EXPECT_THAT([] { LowlevInTSPacket packet(TotalPacketSize<0>{}); },
                ThrowsMessage<TsPacketError>(errorText(PacketErrorPrefix + TOO_SMALL_TEXT, Source)));
}

TEST(LowlevInTSPacketTest, DefaultCreatedPacketIsDeadAndCannotBeReset)
{
    LowlevInTSPacket packet;

    EXPECT_TRUE(packet.isDead());
    EXPECT_EQ(packet.getTotalSize(), 0u);
    // The total size of 0 makes reset() throw before it touches the container.
    EXPECT_THAT([&] { packet.reset(); }, ThrowsMessage<TsPacketError>(errorText(
                                             PacketErrorPrefix + "Cannot reset a default created packet.", Source)));
    EXPECT_TRUE(packet.isDead());
}

// A packet that has been moved into the queue, and what the move left behind.
class MovedPacketTest : public ::testing::Test {
protected:
    // The header bytes give PID 0x100, from (0x01 & 0x1F) << 8 | 0x00. The record pointer is taken
    // before the move, as getWriteData() throws on a dead packet.
    MovedPacketTest()
        : m_Source(makePacket({0x47, 0x01, 0x00, 0x10}))
        , m_Record(m_Source.getWriteData())
    {
        for (std::uint8_t i = 0; i < 4; ++i) {
            m_Record[i] = i;  // the owner's header
        }
        // Built in place, because the packet's move assignment is deleted.
        m_Target.emplace(std::move(m_Source));
    }

    LowlevInTSPacket m_Source;
    // Owns nothing: after the move it points into the container held by m_Target. It is declared
    // after m_Source because it is initialised from it.
    std::uint8_t* m_Record;
    std::optional<LowlevInTSPacket> m_Target;
};

TEST_F(MovedPacketTest, TargetTakesTheContainerWithoutCopying)
{
    EXPECT_FALSE(m_Target->isDead());
    // The same address as before the move shows that the container itself changed hands.
    EXPECT_EQ(m_Target->getWriteData(), m_Record);
    EXPECT_EQ(m_Target->getData(), m_Record + 4);
    EXPECT_EQ(m_Target->getTotalSize(), RecordSize);
    EXPECT_EQ(m_Target->getPID(), 0x100);
    EXPECT_EQ(m_Record[3], 3);
}

TEST_F(MovedPacketTest, SourceIsDeadButKeepsItsTotalSize)
{
    EXPECT_TRUE(m_Source.isDead());
    EXPECT_EQ(m_Source.getTotalSize(), RecordSize);
}

TEST_F(MovedPacketTest, ResetRevivesTheSourceWithItsOwnContainer)
{
    m_Source.reset();

    ASSERT_FALSE(m_Source.isDead());
    EXPECT_EQ(m_Source.getTotalSize(), RecordSize);
    EXPECT_EQ(m_Source.getData(), m_Source.getWriteData() + 4);
    // Writes the header byte and the PID that the target also holds. The target's 3 and 0x100 must
    // survive, which shows that the two packets share no memory.
    m_Source.getWriteData()[3] = 0xAA;
    m_Source.setPID(0x42);
    EXPECT_EQ(m_Record[3], 3);
    EXPECT_EQ(m_Target->getPID(), 0x100);
}

// Every operation on the bytes of a dead packet, and the text it throws.
struct DeadOperationCase {
    const char* name;
    // Takes a non-const packet, so a case for a const overload has to go through asConst().
    std::function<void(LowlevInTSPacket&)> operation;
    const char* message;
};

// MovedPacketTest is already a ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base. Each case starts with a newly moved-from
// m_Source.
class DeadPacketTest : public MovedPacketTest, public ::testing::WithParamInterface<DeadOperationCase> {};

TEST_P(DeadPacketTest, ThrowsOnEveryAccess)
{
    const DeadOperationCase& c = GetParam();
    EXPECT_THAT([&] { c.operation(m_Source); },
                ThrowsMessage<TsPacketError>(errorText(PacketErrorPrefix + c.message, Source)));
}

// The two texts differ, so each case also shows which getData() overload the operation uses:
// reading members take the const one, the setters the mutable one.
const char* const CONST_DEAD = "Cannot get const data pointer. Object is dead.";
const char* const MUTABLE_DEAD = "Cannot get data pointer. Object is dead.";

const LowlevInTSPacket& asConst(LowlevInTSPacket& packet)
{
    return packet;
}

// GetPcr expects the dead-packet text, not the one about a missing PCR, because hasPCR() fetches
// the bytes first. getPayload() has two overloads, so it needs a case for each.
INSTANTIATE_TEST_SUITE_P(
    Operations, DeadPacketTest,
    ::testing::Values(
        DeadOperationCase{"ConstData", [](LowlevInTSPacket& p) { asConst(p).getData(); }, CONST_DEAD},
        DeadOperationCase{"MutableData", [](LowlevInTSPacket& p) { p.getData(); }, MUTABLE_DEAD},
        DeadOperationCase{"WriteData", [](LowlevInTSPacket& p) { p.getWriteData(); },
                          "Cannot get write data pointer. Object is dead."},
        DeadOperationCase{"SyncByte", [](LowlevInTSPacket& p) { p.hasValidSyncByte(); }, CONST_DEAD},
        DeadOperationCase{"GetPid", [](LowlevInTSPacket& p) { p.getPID(); }, CONST_DEAD},
        DeadOperationCase{"SetPid", [](LowlevInTSPacket& p) { p.setPID(1); }, MUTABLE_DEAD},
        DeadOperationCase{"GetContinuityCounter", [](LowlevInTSPacket& p) { p.getContinuityCounter(); }, CONST_DEAD},
        DeadOperationCase{"SetContinuityCounter", [](LowlevInTSPacket& p) { p.setContinuityCounter(1); }, MUTABLE_DEAD},
        DeadOperationCase{"HasPayload", [](LowlevInTSPacket& p) { p.hasPayload(); }, CONST_DEAD},
        DeadOperationCase{"ScramblingControl", [](LowlevInTSPacket& p) { p.getScramblingControl(); }, CONST_DEAD},
        DeadOperationCase{"IsScrambled", [](LowlevInTSPacket& p) { p.isScrambled(); }, CONST_DEAD},
        DeadOperationCase{"HasPcr", [](LowlevInTSPacket& p) { p.hasPCR(); }, CONST_DEAD},
        DeadOperationCase{"PayloadUnitStart", [](LowlevInTSPacket& p) { p.getPayloadUnitStartIndicator(); },
                          CONST_DEAD},
        DeadOperationCase{"GetPcr", [](LowlevInTSPacket& p) { p.getPCR(); }, CONST_DEAD},
        DeadOperationCase{"ConstPayload", [](LowlevInTSPacket& p) { asConst(p).getPayload(); }, CONST_DEAD},
        DeadOperationCase{"MutablePayload", [](LowlevInTSPacket& p) { p.getPayload(); }, MUTABLE_DEAD},
        DeadOperationCase{"TransportError", [](LowlevInTSPacket& p) { p.getTransportErrorIndicator(); }, CONST_DEAD}),
    Orv::Testing::caseName);

using LowlevInTSPacketDeathTest = MovedPacketTest;

TEST_F(LowlevInTSPacketDeathTest, MovingFromADeadPacketAborts)
{
    // EXPECT_DEATH runs the move in a child process, so the abort does not end the test run. The
    // pattern is a regular expression matched against standard error, hence the escaped brackets
    // and dots.
    EXPECT_DEATH(LowlevInTSPacket again(std::move(m_Source)),
                 "Assertion failed: \\[!moveSrc\\.isDead\\(\\)\\] \n"
                 "at:\\.\\./components/ts_basics/include/orv/ts_basics/ll_tspackets\\.h:[0-9]+\n"
                 "Aborting process!");
}

}  // namespace
