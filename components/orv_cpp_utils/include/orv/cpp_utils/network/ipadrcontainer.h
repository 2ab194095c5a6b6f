#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Orv::CppUtil {

// An IPv4 address in the form the FPGA tables hold it: one 32-bit word with the
// first dotted group in the top byte, so an entry's address word and this value
// are the same number. Octet 0 is the least significant byte (the last dotted
// group); octet vectors list octet 0 first.
//
// Throws: OutOfRangeError for an octet index above 3 or a vector of other than
// four octets; ParsingError for text that is not a dotted IPv4 address. A
// failing constructor constructs nothing, a failing set() changes nothing.
class IpAdrContainer {
public:
    IpAdrContainer() = default;
    explicit IpAdrContainer(uint32_t address);
    explicit IpAdrContainer(const std::vector<uint8_t>& octets);
    explicit IpAdrContainer(const std::string& text);

    void set(uint32_t address);
    void set(const std::vector<uint8_t>& octets);
    void set(const std::string& text);

    uint32_t toUInt32() const;
    uint8_t getOctet(uint32_t index) const;
    std::vector<uint8_t> toOctetVector() const;
    std::string toString() const;
    bool isMulticast() const;

    // Only the shape is checked: groups above 255 and leading zeros pass.
    static bool isValidString(const std::string& text);
    static uint32_t parseString(const std::string& text);
    static uint32_t parseOctetVector(const std::vector<uint8_t>& octets);

private:
    uint32_t m_Address = 0;
};

}  // namespace Orv::CppUtil
