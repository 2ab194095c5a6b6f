/*
 * Converts one IP LUT entry between its fields and the two words the device holds: the address in
 * the first, and the port, stream index and enable flag in the second. Constructors and setters
 * refuse numbers too wide for their bit fields, so serialize() can place them without losing bits.
 * Giving an entry a value also enables it, while clear() returns it to the disabled state. Changes
 * made through setters or clear() raise the modified flag.
 */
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

constexpr std::size_t WordCount = 2;
constexpr std::size_t AddressWord = 0;
constexpr std::size_t ControlWord = 1;
constexpr BitField Address{0, 32};
constexpr BitField UdpPort{0, 16};
constexpr BitField TsiIdx{16, 8};
// Port 1234 (0x04D2), stream index 5 and the enable bit combine to the control word 0x010504D2.
constexpr BitField Enabled{24, 1};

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
    : SerilizeableEntry(WordCount)
{
    clear();
}

// The entry is already enabled, although its address is still the container's default and its port
// is 0.
IpInEntry::IpInEntry(uint32_t tsiIdx)
    : IpInEntry(tsiIdx, IpAdrContainer(), 0)
{
}

IpInEntry::IpInEntry(uint32_t tsiIdx, const IpAdrContainer& ip, uint32_t udpPort)
    : SerilizeableEntry(WordCount)
    , m_TsiIdx(tsiIdx)
    , m_IpAddress(ip)
    , m_UdpPort(udpPort)
    , m_Enabled(true)
{
    if (tsiIdx > TsiIdx.maxValue()) {
        throw VekDriverError(refusedValueText("IpInEntry created with invalid TSIidx (", tsiIdx), __FILE__, __LINE__);
    }
    if (udpPort > UdpPort.maxValue()) {
        throw VekDriverError(refusedValueText("IpInEntry created with invalid UDP port (", udpPort), __FILE__,
                             __LINE__);
    }
}

IpInEntry::IpInEntry(uint32_t tsiIdx, const std::string& ip, uint32_t udpPort)
    : SerilizeableEntry(WordCount)
{
    // The address text is refused before the numbers are looked at.
    const std::optional<IpAdrContainer> address = parsedAddress(ip);
    // Parsing is finished before the delegate constructor checks the numbers and the result is
    // assigned to this object.
    if (!address) {
        throw VekDriverError(refusedValueText("IpInEntry created with invalid IP address (", ip), __FILE__, __LINE__);
    }
    *this = IpInEntry(tsiIdx, *address, udpPort);
}

void IpInEntry::serialize()
{
    m_SerializedData[AddressWord] = Address.place(m_IpAddress.toUInt32());
    m_SerializedData[ControlWord] = UdpPort.place(m_UdpPort) | TsiIdx.place(m_TsiIdx) | Enabled.place(m_Enabled);
}

// Any pair of words is accepted, so the result is true in every case. Bits 25 to 31 of the control
// word are not looked at, and serialize() writes them as 0.
bool IpInEntry::deserialize()
{
    m_IpAddress.set(Address.extract(m_SerializedData[AddressWord]));
    const uint32_t control = m_SerializedData[ControlWord];
    m_UdpPort = UdpPort.extract(control);
    m_TsiIdx = TsiIdx.extract(control);
    m_Enabled = Enabled.isSet(control);
    return true;
}

void IpInEntry::clear()
{
    m_TsiIdx = TsiIdx.maxValue();
    m_IpAddress.set(Address.maxValue());
    m_UdpPort = UdpPort.maxValue();
    m_Enabled = false;
    m_Modified = true;
}

void IpInEntry::setTsiIdx(uint32_t tsiIdx)
{
    // The test comes before the assignment, so a refused value leaves the entry as it was, its
    // enable and modified flags included.
    if (tsiIdx > TsiIdx.maxValue()) {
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
    if (udpPort > UdpPort.maxValue()) {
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

// Orders by address, then port. The stream index is left out, so two entries that differ in it
// alone are equivalent to an ordered container although operator== tells them apart.
bool IpInEntry::operator<(const IpInEntry& other) const
{
    return std::make_tuple(m_IpAddress.toUInt32(), m_UdpPort) <
           std::make_tuple(other.m_IpAddress.toUInt32(), other.m_UdpPort);
}

// The enable flag takes no part: a disabled entry equals an enabled one with the same index,
// address and port.
IpInEntry::EqualityKey IpInEntry::equalityKey() const
{
    return EqualityKey(m_TsiIdx, m_IpAddress.toUInt32(), m_UdpPort);
}

bool IpInEntry::operator==(const IpInEntry& other) const
{
    return equalityKey() == other.equalityKey();
}

void IpInEntry::markInUse()
{
    m_Enabled = true;
    m_Modified = true;
}

}  // namespace Orv::Drivers::Vek
