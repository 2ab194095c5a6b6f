#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Orv::CppUtil {

class IpAdrContainer;

// A 48-bit MAC address as six octets. Octet 0 is the last group of the text
// and the first element of the vector, so the text reads the vector backwards.
//
// Throws: OutOfRangeError for an octet index above 5 or a vector of other than
// six octets; ParsingError for text that is not six colon-separated pairs of
// hexadecimal digits; InvalidArgumentError for an IPv4 address outside the
// multicast range. A failing constructor constructs nothing, a failing set()
// changes nothing.
class MacAdrContainer {
public:
    MacAdrContainer();
    explicit MacAdrContainer(const std::string& text);
    explicit MacAdrContainer(const std::vector<uint8_t>& octets);
    // The Ethernet group address that carries the multicast group.
    explicit MacAdrContainer(const IpAdrContainer& multicastGroup);

    void set(const std::string& text);
    void set(const std::vector<uint8_t>& octets);
    void set(const IpAdrContainer& multicastGroup);

    const std::vector<uint8_t>& getOctets() const;
    uint8_t getOctet(uint32_t index) const;
    // Two upper-case hexadecimal digits per octet, joined by ":".
    std::string toString() const;

    // Letter case is free.
    static bool isValidString(const std::string& text);
    static std::vector<uint8_t> parseString(const std::string& text);

private:
    std::vector<uint8_t> m_Octets;
};

}  // namespace Orv::CppUtil
