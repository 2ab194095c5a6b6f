/*
 * Checks that the max-rate adapter holds no packet back: with or without a PCR, last or not, an
 * offer is answered with one release, and the buffer size still reads 1 afterwards.
 */
#include "tspacket_streaming/max_rate_adapter.h"

#include <gtest/gtest.h>

#include "ts_test_files.h"

namespace {

using namespace Orv::Testing;

TEST(MaxRateAdapterTest, ReleasesEveryPacketAtOnceTheLastOneIncluded)
{
    Orv::Utils::MaxRateAdapter adapter;
    const Orv::Ts::LowlevInTSPacket withPcr = containerOf(packetBytes(0x100, 1, 27000000));
    const Orv::Ts::LowlevInTSPacket plain = containerOf(packetBytes(0x101, 2));
    EXPECT_EQ(adapter.bufferPacket(withPcr, false), 1);
    adapter.delayPacket();
    EXPECT_EQ(adapter.bufferPacket(plain, true), 1);
    adapter.delayPacket();
    EXPECT_EQ(adapter.getBufferSize(), 1u);
}

}  // namespace
