/*
 * Holds a MAC address as six octets and fills it from text, from an octet vector or from an IPv4
 * multicast group. The octets are stored least significant first, so the leftmost pair of the text
 * is octet 5, and both parsing and printing reverse the order. Each source is checked by a helper
 * that throws before anything is stored, so a failed set() keeps the former address. The
 * constructors and setters thus store exactly six octets, which toString() and getOctet() rely on.
 */
#include "orv/cpp_utils/network/macadrcontainer.h"

#include <fmt/format.h>

#include "orv/cpp_utils/errors.h"
#include "orv/cpp_utils/network/ipadrcontainer.h"

namespace Orv::CppUtil {

namespace {

constexpr std::size_t OctetCount = 6;
constexpr std::size_t TextLength = 17;  // 01:00:5E:00:00:FB
constexpr std::size_t MaxGroupDigits = 2;
constexpr std::size_t MaxColons = 5;

// The value of a hexadecimal digit, or -1.
int hexValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Lets the size be checked inside a constructor's initializer. It returns the caller's own vector,
// not a copy, so the result must be copied while the argument still lives, as both users do.
const std::vector<uint8_t>& checkedOctets(const std::vector<uint8_t>& octets)
{
    if (octets.size() != OctetCount) {
        throw OutOfRangeError(
            fmt::format("Invalid size of MAC address octet vector. Expected 6 octets, but got {}", octets.size()),
            __FILE__, __LINE__);
    }
    return octets;
}

// RFC 1112: the fixed prefix 01:00:5E, then the low 23 bits of the group.
std::vector<uint8_t> multicastOctets(const IpAdrContainer& group)
{
    if (!group.isMulticast()) {
        throw InvalidArgumentError("IP address must be in the multicast range", __FILE__, __LINE__);
    }
    return {group.getOctet(0), group.getOctet(1), static_cast<uint8_t>(group.getOctet(2) & 0x7F), 0x5E, 0x00, 0x01};
}

}  // namespace

MacAdrContainer::MacAdrContainer()
    : m_Octets(OctetCount, 0)
{
}

MacAdrContainer::MacAdrContainer(const std::string& text)
    : m_Octets(parseString(text))
{
}

MacAdrContainer::MacAdrContainer(const std::vector<uint8_t>& octets)
    : m_Octets(checkedOctets(octets))
{
}

MacAdrContainer::MacAdrContainer(const IpAdrContainer& multicastGroup)
    : m_Octets(multicastOctets(multicastGroup))
{
}

void MacAdrContainer::set(const std::string& text)
{
    m_Octets = parseString(text);
}

void MacAdrContainer::set(const std::vector<uint8_t>& octets)
{
    m_Octets = checkedOctets(octets);
}

void MacAdrContainer::set(const IpAdrContainer& multicastGroup)
{
    m_Octets = multicastOctets(multicastGroup);
}

const std::vector<uint8_t>& MacAdrContainer::getOctets() const
{
    return m_Octets;
}

uint8_t MacAdrContainer::getOctet(uint32_t index) const
{
    if (index >= OctetCount) {
        throw OutOfRangeError(
            fmt::format("Octet index is out of range of a 48bit MAC address. Got {} expected less than 6.", index),
            __FILE__, __LINE__);
    }
    return m_Octets[index];
}

std::string MacAdrContainer::toString() const
{
    // Printed from octet 5 down, always in upper case; lower-case input therefore comes back
    // changed.
    return fmt::format("{:02X}:{:02X}:{:02X}:{:02X}:{:02X}:{:02X}", m_Octets[5], m_Octets[4], m_Octets[3], m_Octets[2],
                       m_Octets[1], m_Octets[0]);
}

// At most five colons leave at least twelve digits, and six groups of at most two hold no more
// than twelve, so each group must be full. Both letter cases are accepted.
bool MacAdrContainer::isValidString(const std::string& text)
{
    if (text.size() != TextLength) {
        return false;
    }
    std::size_t colons = 0;
    std::size_t groupDigits = 0;
    for (const char c : text) {
        // A colon starts a new group without looking at the last one; a short or empty group is
        // caught by the length and the colon count together.
        if (c == ':') {
            ++colons;
            groupDigits = 0;
        } else if (hexValue(c) < 0 || ++groupDigits > MaxGroupDigits) {
            return false;
        }
    }
    // With 17 characters these rules leave only six pairs between single colons.
    return colons <= MaxColons;
}

std::vector<uint8_t> MacAdrContainer::parseString(const std::string& text)
{
    if (!isValidString(text)) {
        throw ParsingError("Unable to parse string representation of MAC address: \"" + text + "\"", __FILE__,
                           __LINE__);
    }
    // Two digits cannot exceed 0xFF, so the groups read without a range check.
    std::vector<uint8_t> octets(OctetCount);
    // Counts down while the text is read forwards: the pair at position 0 goes to octets[5], the
    // pair at position 15 to octets[0].
    std::size_t octet = OctetCount;
    // Steps over two digits and a colon; the last round reads positions 15 and 16, the end of the
    // text.
    for (std::size_t pos = 0; pos < TextLength; pos += 3) {
        octets[--octet] = static_cast<uint8_t>(hexValue(text[pos]) << 4 | hexValue(text[pos + 1]));
    }
    return octets;
}

}  // namespace Orv::CppUtil
