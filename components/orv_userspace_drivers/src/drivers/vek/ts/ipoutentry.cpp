/*
 * Converts one IP output entry between its fields and four device words: the MAC address across
 * the first two, then the IP address, then the port with the RTP and enable flags. The output
 * stream index is kept in the object but never written to those words, since an entry's place in
 * the table expresses it. Setting an address, the port or the RTP flag enables the entry; setting
 * the index does not. Setters also raise the modified flag.
 */
#include "orv/userspace_drivers/drivers/vek/ts/ipoutentry.h"

#include <array>
#include <cstddef>
#include <tuple>
#include <vector>

#include "orv/drivers/driver_errors.h"
#include "orv/userspace_drivers/drivers_misc/bitfield.h"

namespace Orv::Drivers::Vek {

namespace {

using Orv::CppUtil::IpAdrContainer;
using Orv::CppUtil::MacAdrContainer;
using Orv::Drivers::Misc::BitField;

constexpr std::size_t WordCount = 4;
constexpr std::size_t AddressWord = 2;
constexpr std::size_t ControlWord = 3;
constexpr BitField Address{0, 32};
constexpr BitField UdpPort{0, 16};
constexpr BitField Rtp{16, 1};
constexpr BitField Enabled{17, 1};
constexpr uint32_t MaxTsoIdx = 255;

// Where each MAC octet lies, octet 0 (the last of the text) first: the six
// octets read as one 48-bit number across words 0 and 1 in the order of the
// text, so octet 5 ends up in bits 15..8 of word 0.
struct OctetPlace {
    std::size_t word;
    BitField field;
};
// For the MAC address 01:02:03:04:05:06, octet 0 is 06 and octet 5 is 01, which gives 0x00000102
// in word 0 and 0x03040506 in word 1.
constexpr std::array<OctetPlace, 6> MacOctets{{
    {1, BitField{0, 8}},
    {1, BitField{8, 8}},
    {1, BitField{16, 8}},
    {1, BitField{24, 8}},
    {0, BitField{0, 8}},
    {0, BitField{8, 8}},
}};

}  // namespace

IpOutEntry::IpOutEntry()
    : SerilizeableEntry(WordCount)
{
    clear();
}

// The entry stays disabled, because setTSOIdx() does not mark it as in use.
IpOutEntry::IpOutEntry(uint32_t tsoIdx)
    : IpOutEntry()
{
    setTSOIdx(tsoIdx);
}

IpOutEntry::IpOutEntry(uint32_t tsoIdx, const MacAdrContainer& mac, const IpAdrContainer& ip, uint32_t udpPort,
                       bool rtp)
    : SerilizeableEntry(WordCount)
    , m_MacAddress(mac)
    , m_IpAddress(ip)
    , m_Rtp(rtp)
{
    setTSOIdx(tsoIdx);
    // This call also enables the new entry, through markInUse(); the initialiser list does not do
    // so.
    setUdpPort(udpPort);
}

void IpOutEntry::serialize()
{
    const std::vector<uint8_t>& octets = m_MacAddress.getOctets();
    // The loop below merges octets with OR, so both words must start at zero, or bits of an
    // earlier MAC address would remain.
    m_SerializedData[0] = 0;
    m_SerializedData[1] = 0;
    for (std::size_t octet = 0; octet < MacOctets.size(); ++octet) {
        m_SerializedData[MacOctets[octet].word] |= MacOctets[octet].field.place(octets[octet]);
    }
    m_SerializedData[AddressWord] = Address.place(m_IpAddress.toUInt32());
    m_SerializedData[ControlWord] = UdpPort.place(m_UdpPort) | Rtp.place(m_Rtp) | Enabled.place(m_Enabled);
}

// The stream index keeps its previous value, as the words do not carry it; a caller that needs it
// must take it from the entry's position in the table.
bool IpOutEntry::deserialize()
{
    std::vector<uint8_t> octets(MacOctets.size());
    for (std::size_t octet = 0; octet < MacOctets.size(); ++octet) {
        octets[octet] = static_cast<uint8_t>(MacOctets[octet].field.extract(m_SerializedData[MacOctets[octet].word]));
    }
    m_MacAddress.set(octets);
    m_IpAddress.set(Address.extract(m_SerializedData[AddressWord]));
    const uint32_t control = m_SerializedData[ControlWord];
    m_UdpPort = UdpPort.extract(control);
    m_Rtp = Rtp.isSet(control);
    m_Enabled = Enabled.isSet(control);
    return true;
}

void IpOutEntry::clear()
{
    m_TSOIdx = MaxTsoIdx;
    m_IpAddress.set(uint32_t{0});
    m_UdpPort = UdpPort.maxValue();
    m_Rtp = false;
    m_Enabled = false;
    m_Modified = true;
}

// Changing the index raises the modified flag but leaves the enable flag alone, since the index
// names a place and not a destination.
void IpOutEntry::setTSOIdx(uint32_t tsoIdx)
{
    if (tsoIdx > MaxTsoIdx) {
        throw VekDriverError("TSOIdx out of range", __FILE__, __LINE__);
    }
    m_TSOIdx = tsoIdx;
    m_Modified = true;
}

void IpOutEntry::setMacAddress(const MacAdrContainer& mac)
{
    m_MacAddress = mac;
    markInUse();
}

void IpOutEntry::setIpAddress(const IpAdrContainer& ip)
{
    m_IpAddress = ip;
    markInUse();
}

void IpOutEntry::setUdpPort(uint32_t udpPort)
{
    if (udpPort > UdpPort.maxValue()) {
        throw VekDriverError("UDPPort out of range", __FILE__, __LINE__);
    }
    m_UdpPort = udpPort;
    markInUse();
}

// Passing false enables the entry too: the call counts as configuring it, whatever the value.
void IpOutEntry::setRtp(bool rtp)
{
    m_Rtp = rtp;
    markInUse();
}

// The other fields are kept, but the next setter that calls markInUse() enables the entry again.
void IpOutEntry::disable()
{
    m_Enabled = false;
    m_Modified = true;
}

uint32_t IpOutEntry::getTSOIdx() const
{
    return m_TSOIdx;
}

const MacAdrContainer& IpOutEntry::getMacAddress() const
{
    return m_MacAddress;
}

const IpAdrContainer& IpOutEntry::getIpAddress() const
{
    return m_IpAddress;
}

uint32_t IpOutEntry::getUdpPort() const
{
    return m_UdpPort;
}

bool IpOutEntry::isRtp() const
{
    return m_Rtp;
}

bool IpOutEntry::isEnabled() const
{
    return m_Enabled;
}

// Compares address first and port second. The other three relational operators are derived from
// this one, so a change of key here carries over to them.
bool IpOutEntry::operator<(const IpOutEntry& other) const
{
    return std::make_tuple(m_IpAddress.toUInt32(), m_UdpPort) <
           std::make_tuple(other.m_IpAddress.toUInt32(), other.m_UdpPort);
}

bool IpOutEntry::operator>(const IpOutEntry& other) const
{
    return other < *this;
}

bool IpOutEntry::operator<=(const IpOutEntry& other) const
{
    return !(*this > other);
}

bool IpOutEntry::operator>=(const IpOutEntry& other) const
{
    return !(*this < other);
}

// Unlike the ordering, equality includes the stream index, so two entries can satisfy both <= and
// >= without being equal. The MAC address and both flags are not compared.
bool IpOutEntry::operator==(const IpOutEntry& other) const
{
    return m_TSOIdx == other.m_TSOIdx && m_IpAddress.toUInt32() == other.m_IpAddress.toUInt32() &&
           m_UdpPort == other.m_UdpPort;
}

bool IpOutEntry::operator!=(const IpOutEntry& other) const
{
    return !(*this == other);
}

void IpOutEntry::markInUse()
{
    m_Enabled = true;
    m_Modified = true;
}

}  // namespace Orv::Drivers::Vek
