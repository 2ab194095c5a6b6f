#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "orv/ts_basics/ll_tspackets.h"

namespace Orv::Testing {

constexpr std::uint32_t RecordSize = 192;

// The TS bytes start with head and are zero after it, so that every case
// shows only the bytes it is about.
inline void writePacket(Orv::Ts::TSPacket& packet, std::initializer_list<std::uint8_t> head)
{
    std::uint8_t* d = packet.getData();
    std::fill(d, d + Orv::Ts::TSPacket::PacketSize, std::uint8_t{0});
    std::copy(head.begin(), head.end(), d);
}

// A live record-sized packet written as writePacket says.
inline Orv::Ts::LowlevInTSPacket makePacket(std::initializer_list<std::uint8_t> head)
{
    Orv::Ts::LowlevInTSPacket packet(Orv::Ts::TotalPacketSize<RecordSize>{});
    writePacket(packet, head);
    return packet;
}

// What every TsPacketError's text starts with.
inline const std::string PacketErrorPrefix = "TS Packet Error: ";

}  // namespace Orv::Testing
