/*
 * Holds an IPv4 address as one 32-bit number and converts it from and to dotted text and octet
 * vectors. The first group of the text is the most significant byte, while octet indexes and
 * vectors count from the least significant one. Text is read in two steps, first the form and then
 * the values, and a failure in either ends in the same ParsingError. The setters parse before they
 * assign, so a rejected input leaves the old address in place.
 */
#include "orv/cpp_utils/network/ipadrcontainer.h"

#include <optional>

#include <fmt/format.h>

#include "orv/cpp_utils/errors.h"

namespace Orv::CppUtil {

namespace {

constexpr uint32_t OctetCount = 4;
constexpr std::size_t MinTextLength = 7;   // 0.0.0.0
constexpr std::size_t MaxTextLength = 15;  // 255.255.255.255
constexpr std::size_t MaxGroupDigits = 3;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The text has passed isValidString(): four groups of one to three digits.
// Empty when a group is above 255.
std::optional<uint32_t> readGroups(const std::string& text)
{
    uint32_t address = 0;
    uint32_t group = 0;
    for (const char c : text) {
        if (c == '.') {
            address = (address << 8) | group;
            group = 0;
        } else {
            group = group * 10 + static_cast<uint32_t>(c - '0');
            // Tested after each digit, so group never grows beyond 2559 (255 * 10 + 9) and cannot
            // overflow.
            if (group > 0xFF) {
                return std::nullopt;
            }
        }
    }
    return (address << 8) | group;
}

}  // namespace

IpAdrContainer::IpAdrContainer(uint32_t address)
    : m_Address(address)
{
}

IpAdrContainer::IpAdrContainer(const std::vector<uint8_t>& octets)
    : m_Address(parseOctetVector(octets))
{
}

IpAdrContainer::IpAdrContainer(const std::string& text)
    : m_Address(parseString(text))
{
}

void IpAdrContainer::set(uint32_t address)
{
    m_Address = address;
}

void IpAdrContainer::set(const std::vector<uint8_t>& octets)
{
    m_Address = parseOctetVector(octets);
}

void IpAdrContainer::set(const std::string& text)
{
    m_Address = parseString(text);
}

uint32_t IpAdrContainer::toUInt32() const
{
    return m_Address;
}

uint8_t IpAdrContainer::getOctet(uint32_t index) const
{
    if (index >= OctetCount) {
        throw OutOfRangeError(fmt::format("Octet index ({}) out of range.", index), __FILE__, __LINE__);
    }
    return static_cast<uint8_t>(m_Address >> (8 * index));
}

std::vector<uint8_t> IpAdrContainer::toOctetVector() const
{
    return {getOctet(0), getOctet(1), getOctet(2), getOctet(3)};
}

std::string IpAdrContainer::toString() const
{
    return fmt::format("{}.{}.{}.{}", getOctet(3), getOctet(2), getOctet(1), getOctet(0));
}

bool IpAdrContainer::isMulticast() const
{
    // The top four bits are 1110 exactly when the first group is 224 to 239.
    return (m_Address >> 28) == 0xE;
}

bool IpAdrContainer::isValidString(const std::string& text)
{
    if (text.size() < MinTextLength || text.size() > MaxTextLength) {
        return false;
    }
    std::size_t dots = 0;
    std::size_t groupDigits = 0;
    for (const char c : text) {
        if (c == '.') {
            if (groupDigits == 0) {
                return false;
            }
            ++dots;
            groupDigits = 0;
        } else if (!isDigit(c) || ++groupDigits > MaxGroupDigits) {
            return false;
        }
    }
    // The last group is not closed by a dot, so an empty one, as in "10.20.30.", is caught here.
    return dots == OctetCount - 1 && groupDigits != 0;
}

uint32_t IpAdrContainer::parseString(const std::string& text)
{
    std::optional<uint32_t> address;
    if (isValidString(text)) {
        address = readGroups(text);
    }
    if (!address) {
        throw ParsingError("Unable to parse string representation of IPv4 address: \"" + text + "\"", __FILE__,
                           __LINE__);
    }
    return *address;
}

uint32_t IpAdrContainer::parseOctetVector(const std::vector<uint8_t>& octets)
{
    if (octets.size() != OctetCount) {
        throw OutOfRangeError(fmt::format("Octet vector has invalid size ({}) expected 4", octets.size()), __FILE__,
                              __LINE__);
    }
    // Each octet is widened before the shift, because a uint8_t would be promoted to a signed int
    // and 24 places could reach its sign bit.
    return static_cast<uint32_t>(octets[3]) << 24 | static_cast<uint32_t>(octets[2]) << 16 |
           static_cast<uint32_t>(octets[1]) << 8 | octets[0];
}

}  // namespace Orv::CppUtil
