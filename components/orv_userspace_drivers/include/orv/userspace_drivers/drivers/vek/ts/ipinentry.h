#pragma once

#include <cstdint>
#include <string>
#include <tuple>

#include "orv/cpp_utils/network/ipadrcontainer.h"
#include "orv/userspace_drivers/drivers_misc/derived_order.h"
#include "orv/userspace_drivers/drivers_misc/serentry.h"

namespace Orv::Drivers::Vek {

// One entry of the IP input table: an input transport stream's IPv4 address,
// UDP port and TSIIDX, and whether the entry is in use (ENABLED). Two words:
// word 0 the address, first dotted octet in bits 31..24; word 1 UDP_PORT in
// bits 15..0, TSIIDX in 23..16, ENABLED in bit 24.
//
// Setting any field puts the entry in use. Order (by address, then port) looks
// at fewer fields than equality (TSIIDX, address, port; ENABLED is ignored), so
// two entries may be neither less nor greater and still differ.
//
// Throws Orv::Drivers::Vek::VekDriverError for a TSIIDX above 255, a port above
// 65535 or an address text that does not parse; a refused setter changes
// nothing, a refused constructor constructs nothing.
class IpInEntry : public Orv::Drivers::Misc::SerilizeableEntry<unsigned int>,
                  public Orv::Drivers::Misc::DerivedOrder<IpInEntry> {
public:
    // Cleared: 255.255.255.255, port 65535, TSIIDX 255, not enabled.
    IpInEntry();
    // Address 0.0.0.0, port 0, enabled.
    explicit IpInEntry(uint32_t tsiIdx);
    IpInEntry(uint32_t tsiIdx, const Orv::CppUtil::IpAdrContainer& ip, uint32_t udpPort);
    // The address text is checked before the numbers.
    IpInEntry(uint32_t tsiIdx, const std::string& ip, uint32_t udpPort);

    void serialize() override;
    bool deserialize() override;
    void clear() override;

    void setTsiIdx(uint32_t tsiIdx);
    void setIpAddress(const Orv::CppUtil::IpAdrContainer& ip);
    void setIpAddress(const std::string& ip);
    void setUdpPort(uint32_t udpPort);

    uint32_t getTsiIdx() const;
    const Orv::CppUtil::IpAdrContainer& getIpAddress() const;
    uint32_t getUdpPort() const;
    bool isEnabled() const;

    // The fields that equality compares (TSIIDX, address, port), ordered: a
    // field that takes part in equality is added here and nowhere else.
    using EqualityKey = std::tuple<uint32_t, uint32_t, uint32_t>;
    EqualityKey equalityKey() const;

    bool operator<(const IpInEntry& other) const;
    bool operator==(const IpInEntry& other) const;

private:
    void markInUse();

    uint32_t m_TsiIdx = 0;
    Orv::CppUtil::IpAdrContainer m_IpAddress;
    uint32_t m_UdpPort = 0;
    bool m_Enabled = false;
};

}  // namespace Orv::Drivers::Vek
