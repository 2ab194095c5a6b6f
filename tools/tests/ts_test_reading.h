#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "orv/tools/pktio_record_check.h"

// Reading of generated packets written out independently of the generator, so
// a test checks the generator against the standard's layout, not against itself.
namespace Orv::Testing {

using Packet = Orv::Tools::PktioRecordCheck::Packet;

inline uint32_t pidOf(const Packet& p)
{
    return (static_cast<uint32_t>(p[1] & 0x1F) << 8) | p[2];
}

inline uint32_t adaptationFieldControl(const Packet& p)
{
    return (p[3] >> 4) & 3;
}

inline bool hasPcr(const Packet& p)
{
    return (adaptationFieldControl(p) & 2) != 0 && p[4] != 0 && (p[5] & 0x10) != 0;
}

inline uint64_t pcrOf(const Packet& p)
{
    const uint64_t base =
        (uint64_t{p[6]} << 25) | (uint64_t{p[7]} << 17) | (uint64_t{p[8]} << 9) | (uint64_t{p[9]} << 1) | (p[10] >> 7);
    return base * 300 + ((uint64_t{p[10]} & 1) << 8) + p[11];
}

inline std::vector<Packet> readPackets(const std::string& path)
{
    return Orv::Tools::PktioRecordCheck::routedPackets(path, [] {
        std::set<uint32_t> all;
        for (uint32_t pid = 0; pid < 8192; ++pid) {
            all.insert(pid);
        }
        return all;
    }());
}

}  // namespace Orv::Testing
