#include "orv/userspace_drivers/drivers/vek/ts/ipinentry.h"

#include <optional>
#include <tuple>

#include "orv/cpp_utils/errors.h"
#include "orv/drivers/driver_errors.h"
#include "orv/userspace_drivers/drivers_misc/bitfield.h"

namespace Orv::Drivers::Vek {

namespace {

using Orv::CppUtil::IpAdrContainer;
using Orv::Drivers::Misc::BitField;

constexpr std::size_t kWordCount = 2;
constexpr std::size_t kAddressWord = 0;
constexpr std::size_t kControlWord = 1;
constexpr BitField kAddress{0, 32};
constexpr BitField kUdpPort{0, 16};
constexpr BitField kTsiIdx{16, 8};
constexpr BitField kEnabled{24, 1};

// Only a ParsingError is a bad address text; any other failure passes through.
std::optional<IpAdrContainer> parsedAddress(const std::string& text)
{
    try {
        return IpAdrContainer(text);
    } catch (const Orv::CppUtil::ParsingError&) {
        return std::nullopt;
    }
}

}  // namespace

IpInEntry::IpInEntry()
    : SerilizeableEntry(kWordCount)
{
    clear();
}

IpInEntry::IpInEntry(uint32_t tsiIdx)
    : IpInEntry(tsiIdx, IpAdrContainer(), 0)
{
}

IpInEntry::IpInEntry(uint32_t tsiIdx, const IpAdrContainer& ip, uint32_t udpPort)
    : SerilizeableEntry(kWordCount),
      m_TsiIdx(tsiIdx),
      m_IpAddress(ip),
      m_UdpPort(udpPort),
      m_Enabled(true)
{
    if (tsiIdx > kTsiIdx.maxValue()) {
        throw VekDriverError(refusedValueText("IpInEntry created with invalid TSIidx (", tsiIdx), __FILE__, __LINE__);
    }
    if (udpPort > kUdpPort.maxValue()) {
        throw VekDriverError(refusedValueText("IpInEntry created with invalid UDP port (", udpPort), __FILE__,
                             __LINE__);
    }
}

IpInEntry::IpInEntry(uint32_t tsiIdx, const std::string& ip, uint32_t udpPort)
    : SerilizeableEntry(kWordCount)
{
    // The address text is refused before the numbers are looked at.
    const std::optional<IpAdrContainer> address = parsedAddress(ip);
    if (!address) {
        throw VekDriverError(refusedValueText("IpInEntry created with invalid IP address (", ip), __FILE__, __LINE__);
    }
    *this = IpInEntry(tsiIdx, *address, udpPort);
}

void IpInEntry::serialize()
{
    m_SerializedData[kAddressWord] = kAddress.place(m_IpAddress.toUInt32());
    m_SerializedData[kControlWord] = kUdpPort.place(m_UdpPort) | kTsiIdx.place(m_TsiIdx) | kEnabled.place(m_Enabled);
}

bool IpInEntry::deserialize()
{
    m_IpAddress.set(kAddress.extract(m_SerializedData[kAddressWord]));
    const uint32_t control = m_SerializedData[kControlWord];
    m_UdpPort = kUdpPort.extract(control);
    m_TsiIdx = kTsiIdx.extract(control);
    m_Enabled = kEnabled.isSet(control);
    return true;
}

void IpInEntry::clear()
{
    m_TsiIdx = kTsiIdx.maxValue();
    m_IpAddress.set(kAddress.maxValue());
    m_UdpPort = kUdpPort.maxValue();
    m_Enabled = false;
    m_Modified = true;
}

void IpInEntry::setTsiIdx(uint32_t tsiIdx)
{
    if (tsiIdx > kTsiIdx.maxValue()) {
        throw VekDriverError(refusedValueText("Attempt to set invalid TSIidx (", tsiIdx), __FILE__, __LINE__);
    }
    m_TsiIdx = tsiIdx;
    markInUse();
}

void IpInEntry::setIpAddress(const IpAdrContainer& ip)
{
    m_IpAddress = ip;
    markInUse();
}

void IpInEntry::setIpAddress(const std::string& ip)
{
    const std::optional<IpAdrContainer> address = parsedAddress(ip);
    if (!address) {
        throw VekDriverError(refusedValueText("Attempt to set invalid IP address (", ip), __FILE__, __LINE__);
    }
    setIpAddress(*address);
}

void IpInEntry::setUdpPort(uint32_t udpPort)
{
    if (udpPort > kUdpPort.maxValue()) {
        throw VekDriverError(refusedValueText("Attempt to set invalid UDP port (", udpPort), __FILE__, __LINE__);
    }
    m_UdpPort = udpPort;
    markInUse();
}

uint32_t IpInEntry::getTsiIdx() const
{
    return m_TsiIdx;
}

const IpAdrContainer& IpInEntry::getIpAddress() const
{
    return m_IpAddress;
}

uint32_t IpInEntry::getUdpPort() const
{
    return m_UdpPort;
}

bool IpInEntry::isEnabled() const
{
    return m_Enabled;
}

bool IpInEntry::operator<(const IpInEntry& other) const
{
    return std::make_tuple(m_IpAddress.toUInt32(), m_UdpPort) <
           std::make_tuple(other.m_IpAddress.toUInt32(), other.m_UdpPort);
}

bool IpInEntry::operator==(const IpInEntry& other) const
{
    return m_TsiIdx == other.m_TsiIdx && m_IpAddress.toUInt32() == other.m_IpAddress.toUInt32() &&
           m_UdpPort == other.m_UdpPort;
}

void IpInEntry::markInUse()
{
    m_Enabled = true;
    m_Modified = true;
}

}  // namespace Orv::Drivers::Vek
