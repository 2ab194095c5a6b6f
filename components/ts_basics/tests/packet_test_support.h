#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>

#include <gmock/gmock.h>

#include "orv/ts_basics/ll_tspackets.h"

namespace Orv::Ts::Test {

constexpr std::uint32_t RecordSize = 192;

// The TS bytes start with head and are zero after it, so that every case
// shows only the bytes it is about.
inline void writePacket(TSPacket& packet, std::initializer_list<std::uint8_t> head)
{
    std::uint8_t* d = packet.getData();
    std::fill(d, d + TSPacket::PacketSize, std::uint8_t{0});
    std::copy(head.begin(), head.end(), d);
}

// A live record-sized packet written as writePacket says.
inline LowlevInTSPacket makePacket(std::initializer_list<std::uint8_t> head)
{
    LowlevInTSPacket packet(TotalPacketSize<RecordSize>{});
    writePacket(packet, head);
    return packet;
}

// The whole text of a TsPacketError thrown in the named header of the
// component; only the line number is left open.
inline ::testing::Matcher<std::string> packetErrorText(const std::string& message, const std::string& header)
{
    return ::testing::AllOf(
        ::testing::StartsWith("TS Packet Error: " + message + "(../components/ts_basics/include/orv/ts_basics/" +
                              header + ":"),
        ::testing::MatchesRegex(".*:[0-9]+\\)"));
}

}  // namespace Orv::Ts::Test
