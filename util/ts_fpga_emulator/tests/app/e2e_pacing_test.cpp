// PCR-paced streams of the real binary must keep following the tables: a
// route change, a new input and the exit wait for no pacing.
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <map>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "orv/testsupport/wait_until.h"

#include "emulator_e2e_test.h"

namespace {

using Orv::Tools::PktioRecordCheck;

constexpr uint32_t FirstPid = 0x101;
constexpr uint32_t SecondPid = 0x102;
// The PCR adapter first holds 10000 packets back, then releases all but 5000
// of them, paced: at 1 Mbit/s that first batch lasts 7.5 s.
constexpr uint64_t FirstBatch = 5000;
constexpr uint64_t PacedFilePackets = 10100;

// A PCR interval must hold four packets: at 100 kbit/s it takes 100 ms.
Orv::Tools::TsGeneratorConfig pacedConfig(uint64_t bitRate)
{
    Orv::Tools::TsGeneratorConfig config;
    config.bitRate = bitRate;
    config.pcrIntervalMs = bitRate >= 1000000 ? 20 : 100;
    return config;
}

// Where each packet of a generated file lies in it; each one is unique.
std::map<PktioRecordCheck::Packet, uint64_t> placesInFile(const std::string& tsPath)
{
    std::map<PktioRecordCheck::Packet, uint64_t> places;
    std::ifstream file(tsPath, std::ios::binary);
    PktioRecordCheck::Packet packet{};
    for (uint64_t index = 0; file.read(reinterpret_cast<char*>(packet.data()), packet.size()); ++index) {
        places.emplace(packet, index);
    }
    return places;
}

class PacingTest : public EmulatorE2eTest {
protected:
    Packets recordsOf(uint32_t input) const { return PktioRecordCheck(m_Data).packetsOf(tsiidxOf(input)); }

    bool waitForRecordsOf(uint32_t input, uint32_t pid, uint64_t count) const
    {
        return Orv::Testing::waitUntil([&] { return countOf(input, pid) >= count; });
    }

    uint64_t countOf(uint32_t input, uint32_t pid) const
    {
        const auto counts = PktioRecordCheck(m_Data).countsPerTsiidxAndPid();
        const auto found = counts.find({tsiidxOf(input), pid});
        return found == counts.end() ? 0 : found->second;
    }

    // A paced input playing FirstPid, its first batch under way.
    std::string startPacedInput(uint64_t bitRate, uint32_t input = 1)
    {
        const std::string ts = writeTs("paced.ts", PacedFilePackets, pacedConfig(bitRate));
        startReady({"-m", pair(uriOf(input), ts), pair(uriOf(2), writeTs("short.ts", 2000))});
        addInput(input);
        addRoute(input, FirstPid);
        EXPECT_TRUE(waitForRecordsOf(input, FirstPid, 10)) << m_Tarquel.standardOutput();
        return ts;
    }
};

// The second PID's records are the file's packets of that PID from some
// point on, in order, and that point lies within the batch under way when
// the route came.
TEST_F(PacingTest, ARouteAddedDuringPacedPlayoutHoldsFromTheNextReleasedPacket)
{
    const std::string ts = startPacedInput(1000000);
    addRoute(1, SecondPid);
    ASSERT_TRUE(waitForRecordsOf(1, SecondPid, 20));
    stopWith(SIGTERM);

    const Packets got = recordsOf(1);
    Packets first;
    Packets second;
    for (const PktioRecordCheck::Packet& packet : got) {
        ((packet[1] & 0x1F) << 8 | packet[2]) == SecondPid ? second.push_back(packet) : first.push_back(packet);
    }
    const Packets routedFirst = routedPackets(ts, FirstPid);
    ASSERT_LE(first.size(), routedFirst.size());
    EXPECT_TRUE(std::equal(first.begin(), first.end(), routedFirst.begin())) << "a prefix of the first PID's";
    const Packets routedSecond = routedPackets(ts, SecondPid);
    const auto start = std::find(routedSecond.begin(), routedSecond.end(), second.front());
    ASSERT_NE(start, routedSecond.end());
    ASSERT_LE(second.size(), static_cast<size_t>(routedSecond.end() - start));
    EXPECT_TRUE(std::equal(second.begin(), second.end(), start)) << "the second PID's packets from one on";
    EXPECT_LT(placesInFile(ts).at(second.front()), FirstBatch) << "the route waited for the batch";
}

// As a user saw it: a second PID of the paced input routed and a new input
// announced in the same moment. The new input plays to its end while the
// paced one is still in its first batch.
TEST_F(PacingTest, AnInputAnnouncedWhileAnotherPacesPlaysWithoutWaitingForIt)
{
    const std::string ts = startPacedInput(1000000);
    addRoute(1, SecondPid);
    addInput(2);
    addRoute(2, FirstPid);
    ASSERT_TRUE(waitForRecordsOf(2, FirstPid, routedPackets(m_Dir.file("short.ts"), FirstPid).size()));
    const Packets paced = recordsOf(1);
    stopWith(SIGTERM);

    const std::map<PktioRecordCheck::Packet, uint64_t> places = placesInFile(ts);
    for (const PktioRecordCheck::Packet& packet : paced) {
        ASSERT_LT(places.at(packet), FirstBatch) << "the new input waited for the paced one";
    }
}

// At 100 kbit/s the first batch lasts 75 s; the exit right after a route
// change waits for none of it.
TEST_F(PacingTest, TheExitRightAfterARouteChangeOfASlowPacedInputIsOrderly)
{
    startPacedInput(100000);
    addRoute(1, SecondPid);
    ASSERT_TRUE(waitForOutput("Detected added CPU route of PID 258 from TSIIDX 11"));
    stopWith(SIGTERM);
}

}  // namespace
