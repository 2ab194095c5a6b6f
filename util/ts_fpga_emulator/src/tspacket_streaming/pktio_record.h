#pragma once

#include <cstdint>

#include "orv/ts_basics/tspacket.h"

namespace Orv::Utils {

// The record of the packet-I/O data device, the whole container of a packet:
// the input's TSIIDX as an unsigned little-endian 32-bit number, then the TS
// packet exactly as read from its file. Records follow each other with
// nothing between them.
constexpr uint32_t PktioRecordSize = 192;
constexpr uint32_t PktioRecordTsiidxBytes = PktioRecordSize - Orv::Ts::TSPacket::PacketSize;

}  // namespace Orv::Utils
