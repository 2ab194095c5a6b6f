#pragma once

#include <cstdint>

#include "orv/cpp_utils/network/ipadrcontainer.h"
#include "orv/cpp_utils/network/macadrcontainer.h"
#include "orv/userspace_drivers/drivers_misc/serentry.h"

namespace Orv::Drivers::Vek {

// One entry of the IP OUT LUT: where an output transport stream (TSO index 0
// to 255, the entry's position) is sent, its destination MAC address, IPv4
// address and UDP port, whether it is sent with RTP, and whether the entry is
// in use. Four words: words 0 and 1 the MAC address as a 48-bit number in the
// order of its text (word 0 bits 15..0 its first two octets), word 2 the IPv4
// address, word 3 the UDP port in bits 15..0, RTP in bit 16 and ENABLED in
// bit 17. The position is never part of the words, and loading them leaves it
// as it was.
//
// Setting the MAC, the address, the port or the RTP flag puts the entry in use;
// clear() keeps the MAC address. Order (by address, then port) and equality
// (TSO index, address, port) ignore the MAC, RTP and ENABLED.
//
// Throws Orv::Drivers::Vek::VekDriverError for a TSO index above 255 or a port
// above 65535; a refused setter changes nothing, a refused constructor
// constructs nothing.
class IpOutEntry : public Orv::Drivers::Misc::SerilizeableEntry<unsigned int> {
public:
    // Cleared, with the MAC address 00:00:00:00:00:00.
    IpOutEntry();
    // As cleared but for the TSO index; not in use.
    explicit IpOutEntry(uint32_t tsoIdx);
    // In use. The TSO index is checked before the port. The words stay zero
    // until serialize().
    IpOutEntry(uint32_t tsoIdx, const Orv::CppUtil::MacAdrContainer& mac, const Orv::CppUtil::IpAdrContainer& ip,
               uint32_t udpPort, bool rtp);

    void serialize() override;
    bool deserialize() override;
    // TSO index 255, address 0.0.0.0, port 65535, no RTP, not in use.
    void clear() override;

    // Leaves ENABLED as it is.
    void setTSOIdx(uint32_t tsoIdx);
    void setMacAddress(const Orv::CppUtil::MacAdrContainer& mac);
    void setIpAddress(const Orv::CppUtil::IpAdrContainer& ip);
    void setUdpPort(uint32_t udpPort);
    // Puts the entry in use, whatever the flag.
    void setRtp(bool rtp);
    void disable();

    uint32_t getTSOIdx() const;
    const Orv::CppUtil::MacAdrContainer& getMacAddress() const;
    const Orv::CppUtil::IpAdrContainer& getIpAddress() const;
    uint32_t getUdpPort() const;
    bool isRtp() const;
    bool isEnabled() const;

    bool operator<(const IpOutEntry& other) const;
    bool operator>(const IpOutEntry& other) const;
    bool operator<=(const IpOutEntry& other) const;
    bool operator>=(const IpOutEntry& other) const;
    bool operator==(const IpOutEntry& other) const;
    bool operator!=(const IpOutEntry& other) const;

private:
    void markInUse();

    uint32_t m_TSOIdx = 0;
    Orv::CppUtil::MacAdrContainer m_MacAddress;
    Orv::CppUtil::IpAdrContainer m_IpAddress;
    uint32_t m_UdpPort = 0;
    bool m_Rtp = false;
    bool m_Enabled = false;
};

}  // namespace Orv::Drivers::Vek
