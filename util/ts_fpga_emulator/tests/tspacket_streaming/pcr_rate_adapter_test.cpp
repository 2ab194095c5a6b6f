#include "tspacket_streaming/pcr_rate_adapter.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "orv/cpp_utils/errors.h"
#include "orv/testsupport/case_name.h"
#include "simulated_clock_adapter.h"
#include "ts_test_files.h"

namespace {

using namespace Orv::Testing;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

constexpr uint32_t PcrPid = 0x100;
constexpr uint32_t OtherPcrPid = 0x200;
constexpr uint32_t VideoPid = 0x101;
constexpr uint64_t PcrPeriod = (uint64_t{1} << 33) * 300;
constexpr uint64_t TicksPerMs = 27000;
constexpr uint64_t Ms = 1000000;  // nanoseconds

// Offers packets to the adapter as a stream does and carries out its answers,
// keeping the stream's count of held packets.
class PCRRateAdapterTest : public ::testing::Test {
protected:
    int offer(const PacketBytes& bytes, bool lastPacket)
    {
        const Orv::Ts::LowlevInTSPacket packet = containerOf(bytes);
        ++m_Held;
        const int answer = m_Adapter.bufferPacket(packet, lastPacket);
        if (answer > 0) {
            EXPECT_LE(static_cast<uint32_t>(answer), m_Held);
            for (int released = 0; released < answer; ++released) {
                m_Adapter.delayPacket();
            }
            m_Held -= static_cast<uint32_t>(answer);
        }
        return answer;
    }
    int offerPlain(bool lastPacket = false) { return offer(packetBytes(VideoPid, m_Serial++), lastPacket); }
    int offerPcr(uint64_t pcr, bool lastPacket = false)
    {
        return offer(packetBytes(PcrPid, m_Serial++, pcr), lastPacket);
    }
    // Offers plain packets until held packets precede the next offer; every
    // answer on the way must be 0.
    void fillUpTo(uint32_t held)
    {
        while (m_Held < held) {
            ASSERT_EQ(offerPlain(), 0) << "with " << m_Held << " held";
        }
    }
    // Reaches PlayOutBuffer with a known interval of one 1 ms per packet.
    void startPlayOut()
    {
        offerPcr(0);
        offerPcr(TicksPerMs);
        fillUpTo(10000);
        ASSERT_EQ(offerPlain(), 5000);
        ASSERT_EQ(m_Held, 5001u);
    }

    SimulatedClockAdapter m_Adapter;
    uint32_t m_Held = 0;
    uint32_t m_Serial = 0;
};

struct PcrAt {
    uint32_t packetIndex;
    uint64_t pcr;
    uint32_t pid;
};

struct IntervalCase {
    const char* name;
    std::vector<PcrAt> pcrs;
    uint32_t packets;
    uint64_t interval;  // nanoseconds per packet
};

class PCRRateAdapterIntervalTest : public PCRRateAdapterTest, public ::testing::WithParamInterface<IntervalCase> {};

// The last packet releases the whole file, paced: on a clock that stands
// still every full batch sleeps 100 intervals, which shows the interval.
TEST_P(PCRRateAdapterIntervalTest, PacesTheLastReleaseByTheMeasuredInterval)
{
    const IntervalCase& c = GetParam();
    std::vector<PcrAt> pcrs = c.pcrs;
    for (uint32_t index = 1; index <= c.packets; ++index) {
        const bool last = index == c.packets;
        int answer = 0;
        if (!pcrs.empty() && pcrs.front().packetIndex == index) {
            answer = offer(packetBytes(pcrs.front().pid, index, pcrs.front().pcr), last);
            pcrs.erase(pcrs.begin());
        } else {
            answer = offerPlain(last);
        }
        ASSERT_EQ(answer, last ? static_cast<int>(c.packets) : 0) << "packet " << index;
    }
    const uint64_t batch = 100 * c.interval;
    const std::vector<uint64_t> expected(c.interval == 0 ? 0 : c.packets / 100, batch);
    EXPECT_EQ(m_Adapter.sleptNanoseconds(), expected);
    if (!m_Adapter.m_Sleeps.empty()) {
        EXPECT_EQ(static_cast<uint64_t>(m_Adapter.m_Sleeps.front().tv_sec), batch / 1000000000);
        EXPECT_EQ(static_cast<uint64_t>(m_Adapter.m_Sleeps.front().tv_nsec), batch % 1000000000);
    }
}

std::vector<PcrAt> eleventhSampleCase()
{
    // The first difference is 11 times the others: with it the mean of ten
    // differences is 200 us per packet, without it 100 us.
    std::vector<PcrAt> pcrs{{1, 0, PcrPid}, {11, 11 * TicksPerMs, PcrPid}};
    for (uint32_t sample = 2; sample <= 10; ++sample) {
        pcrs.push_back({1 + 10 * sample, (11 + sample - 1) * TicksPerMs, PcrPid});
    }
    return pcrs;
}

INSTANTIATE_TEST_SUITE_P(
    Samples, PCRRateAdapterIntervalTest,
    ::testing::Values(
        IntervalCase{"HundredPacketsInHundredMsSecondSampleOnLastPacket",
                     {{1, 0, PcrPid}, {101, 100 * TicksPerMs, PcrPid}},
                     101,
                     1 * Ms},
        IntervalCase{
            "WrapOneMsEitherSide", {{1, PcrPeriod - TicksPerMs, PcrPid}, {2, TicksPerMs, PcrPid}}, 100, 2 * Ms},
        IntervalCase{"EqualPcrs", {{1, 5000, PcrPid}, {2, 5000, PcrPid}}, 100, 0},
        IntervalCase{"EleventhSampleEntersBeforeOldestDrops", eleventhSampleCase(), 101, 200000},
        IntervalCase{
            "OnlyFirstPcrPidIsSampled",
            {{1, 0, PcrPid}, {2, 999 * TicksPerMs, OtherPcrPid}, {50, 5, OtherPcrPid}, {101, 100 * TicksPerMs, PcrPid}},
            101,
            1 * Ms},
        IntervalCase{
            "BatchOfMoreThanASecondWaitsWholeTime", {{1, 0, PcrPid}, {2, 15 * TicksPerMs, PcrPid}}, 100, 15 * Ms},
        IntervalCase{"LoopedFileJumpingBackKeepsLastInterval",
                     {{1, 0, PcrPid}, {11, TicksPerMs, PcrPid}, {21, 0, PcrPid}},
                     100,
                     100000},
        IntervalCase{"SplicedFileJumpingAheadKeepsLastInterval",
                     {{1, 0, PcrPid}, {11, TicksPerMs, PcrPid}, {21, TicksPerMs + 2 * 27000000, PcrPid}},
                     100,
                     100000},
        IntervalCase{"WindowRestartsAfterDiscontinuity",
                     {{1, 0, PcrPid}, {11, TicksPerMs, PcrPid}, {21, 0, PcrPid}, {31, 2 * TicksPerMs, PcrPid}},
                     100,
                     200000}),
    Orv::Testing::caseName);

TEST_F(PCRRateAdapterTest, FileWithoutPcrIsReleasedWholeAtItsLastPacketWithoutWaiting)
{
    for (int packet = 1; packet < 50; ++packet) {
        ASSERT_EQ(offerPlain(), 0);
    }
    EXPECT_EQ(offerPlain(true), 50);
    EXPECT_TRUE(m_Adapter.m_Sleeps.empty());
}

TEST_F(PCRRateAdapterTest, SinglePcrGivesNoIntervalAndNoWait)
{
    ASSERT_EQ(offerPcr(27000000), 0);
    for (int packet = 2; packet < 300; ++packet) {
        ASSERT_EQ(offerPlain(), 0);
    }
    EXPECT_EQ(offerPlain(true), 300);
    EXPECT_TRUE(m_Adapter.m_Sleeps.empty());
}

TEST_F(PCRRateAdapterTest, OnePacketFileReleasesItsPacket)
{
    EXPECT_EQ(offerPlain(true), 1);
    EXPECT_EQ(m_Held, 0u);
}

// A state that cannot release refuses delayPacket with its name; the final
// state refuses further offers.
TEST_F(PCRRateAdapterTest, StatesGoFromLockPcrThroughFillBufferToEmptyBuffer)
{
    offerPcr(0);
    EXPECT_THAT([&] { m_Adapter.delayPacket(); }, ThrowsMessage<Orv::CppUtil::NotImplementedError>(HasSubstr(
                                                      "Cannot do packet delay in PCRRateAdapterState_LockPCR")));
    offerPcr(TicksPerMs);
    EXPECT_THAT([&] { m_Adapter.delayPacket(); }, ThrowsMessage<Orv::CppUtil::NotImplementedError>(HasSubstr(
                                                      "Cannot do packet delay in PCRRateAdapterState_FillBuffer")));
    EXPECT_EQ(offerPlain(true), 3);
    const Orv::Ts::LowlevInTSPacket after = containerOf(packetBytes(VideoPid, 99));
    EXPECT_THAT([&] { m_Adapter.bufferPacket(after, false); },
                ThrowsMessage<Orv::CppUtil::NotImplementedError>(
                    HasSubstr("Cannot buffer packets in PCRRateAdapterState_EmptyBuffer")));
}

TEST_F(PCRRateAdapterTest, FillBufferKeepsFiveThousandOnceTenThousandAreHeld)
{
    offerPcr(0);
    offerPcr(TicksPerMs);
    fillUpTo(9999);
    EXPECT_EQ(offerPlain(), 0) << "9999 held";
    EXPECT_EQ(offerPlain(), 5000) << "10000 held";
    EXPECT_EQ(m_Held, 5001u);
    // 5000 paced releases on a clock that stands still: 50 batches of 100 ms.
    EXPECT_EQ(m_Adapter.sleptNanoseconds(), std::vector<uint64_t>(50, 100 * Ms));
}

TEST_F(PCRRateAdapterTest, PlayOutReleasesOneWhenAnIntervalHasPassed)
{
    startPlayOut();
    EXPECT_EQ(offerPlain(), 0);
    m_Adapter.m_Now += 1 * Ms - 1;
    EXPECT_EQ(offerPlain(), 0);
    m_Adapter.m_Now += 1;
    EXPECT_EQ(offerPlain(), 1);
}

TEST_F(PCRRateAdapterTest, PlayOutReleasesFiveThousandOnceTenThousandAreHeld)
{
    startPlayOut();
    fillUpTo(9999);
    EXPECT_EQ(offerPlain(), 0) << "9999 held";
    EXPECT_EQ(offerPlain(), 5000) << "10000 held";
    EXPECT_EQ(offerPlain(true), 5002) << "the last packet releases all";
    EXPECT_EQ(m_Held, 0u);
}

// Single releases count towards the batch like bulk ones.
TEST_F(PCRRateAdapterTest, BatchOfSinglesWaitsOnlyWhenShorterThanHundredIntervals)
{
    startPlayOut();
    const size_t sleepsBefore = m_Adapter.m_Sleeps.size();
    for (int single = 0; single < 100; ++single) {
        m_Adapter.m_Now += 2 * Ms;
        ASSERT_EQ(offerPlain(), 1);
    }
    EXPECT_EQ(m_Adapter.m_Sleeps.size(), sleepsBefore) << "a batch that lasted 198 intervals";
    for (int single = 0; single < 100; ++single) {
        m_Adapter.m_Now += 1 * Ms;
        ASSERT_EQ(offerPlain(), 1);
    }
    ASSERT_EQ(m_Adapter.m_Sleeps.size(), sleepsBefore + 1);
    EXPECT_EQ(m_Adapter.sleptNanoseconds().back(), 1 * Ms) << "a batch that lasted 99 intervals";
}

// Without a second sample the reserve is still bounded: a file whose PCR PID
// carries at most one PCR is not held whole.
TEST_F(PCRRateAdapterTest, LockPcrPlaysOutUnpacedOnceTenThousandAreHeld)
{
    fillUpTo(9999);
    EXPECT_EQ(offerPlain(), 0) << "9999 held";
    EXPECT_EQ(offerPlain(), 5000) << "10000 held";
    for (int packet = 0; packet < 20; ++packet) {
        ASSERT_EQ(offerPlain(), 1) << "no interval: every offer releases one";
    }
    EXPECT_TRUE(m_Adapter.m_Sleeps.empty());
    // Pacing starts once two samples exist: the second one's offer already
    // waits for an interval since the last release.
    EXPECT_EQ(offerPcr(0), 1);
    EXPECT_EQ(offerPcr(TicksPerMs), 0);
    EXPECT_EQ(offerPlain(true), 5003);
    EXPECT_EQ(m_Adapter.sleptNanoseconds(), std::vector<uint64_t>(50, 100 * Ms));
}

struct DriftCase {
    const char* name;
    std::vector<uint64_t> overshoots;  // of the successive sleeps
    std::vector<uint64_t> sleeps;
};

class PCRRateAdapterDriftTest : public PCRRateAdapterTest, public ::testing::WithParamInterface<DriftCase> {};

// Three batches of 1 ms packets released at once on a clock that stands
// still but for the sleeps: a batch that is on time starts at the previous
// batch's deadline, so an overshoot shortens the next sleep instead of
// delaying the rest of the stream.
TEST_P(PCRRateAdapterDriftTest, BatchStartsAtThePreviousDeadlineWhileOnTime)
{
    const DriftCase& c = GetParam();
    m_Adapter.m_Overshoots.assign(c.overshoots.begin(), c.overshoots.end());
    offerPcr(0);
    offerPcr(TicksPerMs);
    fillUpTo(299);
    ASSERT_EQ(offerPlain(true), 300);
    EXPECT_EQ(m_Adapter.sleptNanoseconds(), c.sleeps);
}

INSTANTIATE_TEST_SUITE_P(
    Overshoots, PCRRateAdapterDriftTest,
    ::testing::Values(
        DriftCase{"Exact", {0, 0, 0}, {100 * Ms, 100 * Ms, 100 * Ms}},
        DriftCase{"OvershootIsTakenBack", {50000, 50000, 50000}, {100 * Ms, 100 * Ms - 50000, 100 * Ms - 50000}},
        DriftCase{"OneBatchBehindCatchesUpWithoutSleeping", {100 * Ms, 0, 0}, {100 * Ms, 100 * Ms}},
        DriftCase{
            "MoreThanOneBatchBehindStartsAfresh", {50000, 100 * Ms + 1, 0}, {100 * Ms, 100 * Ms - 50000, 100 * Ms}}),
    Orv::Testing::caseName);

}  // namespace
