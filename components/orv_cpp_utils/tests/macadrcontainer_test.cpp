/*
 * Checks the container for 48-bit MAC addresses, built from text, from an octet vector or from an
 * IPv4 multicast group. Octet vectors list the last text group first, so 01:00:5E:7F:00:0A is
 * {0x0A, 0x00, 0x7F, 0x5E, 0x00, 0x01}. Text is read in upper and lower case and printed in upper
 * case. Constructors and set methods are held to the same rules, and a set that throws must leave
 * the address as it was.
 */
#include "orv/cpp_utils/network/macadrcontainer.h"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "orv/cpp_utils/errors.h"
#include "orv/cpp_utils/network/ipadrcontainer.h"
#include "orv/testsupport/case_name.h"
#include "orv/testsupport/error_text.h"

namespace {

using Orv::CppUtil::InvalidArgumentError;
using Orv::CppUtil::IpAdrContainer;
using Orv::CppUtil::MacAdrContainer;
using Orv::CppUtil::OutOfRangeError;
using Orv::CppUtil::ParsingError;
using Orv::Testing::caseName;
using Orv::Testing::errorText;
using ::testing::ThrowsMessage;

constexpr const char* Source = "components/orv_cpp_utils/src/network/macadrcontainer.cpp";
// Starting value for the tests of a failing set. It must differ from the all-zero default, or an
// address cleared by mistake would go unnoticed.
const std::vector<uint8_t> Old{0x0A, 0x00, 0x7F, 0x5E, 0x00, 0x01};  // 01:00:5E:7F:00:0A

struct ValidTextCase {
    const char* name;
    std::string text;
    // What parseString returns: a vector, unlike the word that IpAdrContainer gives for its text.
    std::vector<uint8_t> octets;
    std::string printed;
};

class MacAdrContainerValidTextTest : public ::testing::TestWithParam<ValidTextCase> {};

// Builds the address once from the text and once from the octets; both must print alike, which
// ties the vector order to the text order.
TEST_P(MacAdrContainerValidTextTest, ReadsTheLastGroupAsOctetZeroAndPrintsUpperCase)
{
    const ValidTextCase& c = GetParam();
    EXPECT_TRUE(MacAdrContainer::isValidString(c.text));
    EXPECT_EQ(MacAdrContainer::parseString(c.text), c.octets);
    EXPECT_EQ(MacAdrContainer(c.text).toString(), c.printed);
    EXPECT_EQ(MacAdrContainer(c.octets).toString(), c.printed);
}

// EveryDigit and LastLetters together reach all sixteen hexadecimal digits, the second with C to F
// in both cases. The octets are written in reverse: the text 01:23:45:67:89:ab starts its vector
// with 0xAB.
INSTANTIATE_TEST_SUITE_P(
    Texts, MacAdrContainerValidTextTest,
    ::testing::Values(
        ValidTextCase{"MixedCase", "01:00:5e:7F:00:0a", Old, "01:00:5E:7F:00:0A"},
        ValidTextCase{"AllZero", "00:00:00:00:00:00", {0, 0, 0, 0, 0, 0}, "00:00:00:00:00:00"},
        ValidTextCase{"AllOnes", "ff:FF:fF:Ff:ff:ff", std::vector<uint8_t>(6, 0xFF), "FF:FF:FF:FF:FF:FF"},
        ValidTextCase{"EveryDigit", "01:23:45:67:89:ab", {0xAB, 0x89, 0x67, 0x45, 0x23, 0x01}, "01:23:45:67:89:AB"},
        ValidTextCase{"LastLetters", "CD:EF:cd:ef:00:00", {0x00, 0x00, 0xEF, 0xCD, 0xEF, 0xCD}, "CD:EF:CD:EF:00:00"}),
    caseName);

struct InvalidTextCase {
    const char* name;
    std::string text;
};

class MacAdrContainerInvalidTextTest : public ::testing::TestWithParam<InvalidTextCase> {};

// Unlike the IPv4 check, isValidString must be false for each of these rows, since two hexadecimal
// digits can't exceed an octet and the shape alone decides.
TEST_P(MacAdrContainerInvalidTextTest, IsRefusedWithTheTextQuotedAndChangesNothing)
{
    const std::string& text = GetParam().text;
    EXPECT_FALSE(MacAdrContainer::isValidString(text));
    EXPECT_THAT(
        [&] { MacAdrContainer::parseString(text); },
        ThrowsMessage<ParsingError>(errorText(
            "Generic parsing Error: Unable to parse string representation of MAC address: \"" + text + "\"", Source)));
    // Braces keep this an expression; with parentheses it would declare a variable named text.
    EXPECT_THROW(MacAdrContainer{text}, ParsingError);
    MacAdrContainer address(Old);
    EXPECT_THROW(address.set(text), ParsingError);
    EXPECT_EQ(address.getOctets(), Old);
}

// GroupOfThreeDigits, LeadingColon and TrailingBlank keep the 17 characters and five colons of a
// valid text, so checking only the length and the number of colons would accept them. The position
// of each colon and the kind of each other character have to be checked too.
INSTANTIATE_TEST_SUITE_P(Texts, MacAdrContainerInvalidTextTest,
                         ::testing::Values(InvalidTextCase{"OtherSeparators", "01-00-5E-00-00-01"},
                                           InvalidTextCase{"TooShort", "1:0:5E:0:0:1"},
                                           InvalidTextCase{"NotHexadecimal", "01:00:5E:00:00:0G"},
                                           InvalidTextCase{"GroupOfThreeDigits", "001:00:5E:00:00:1"},
                                           InvalidTextCase{"TrailingColon", "01:00:5E:00:00:01:"},
                                           InvalidTextCase{"Empty", ""},
                                           InvalidTextCase{"SixColons", "01:00:5E:0::0:01"},
                                           InvalidTextCase{"LeadingColon", ":01:00:5E:00:0001"},
                                           InvalidTextCase{"TrailingBlank", "01:00:5E:00:00:1 "},
                                           InvalidTextCase{"HighByte", "01:00:5E:00:00:\xC1\xA1"}),
                         caseName);

TEST(MacAdrContainerTest, DefaultIsAllZero)
{
    EXPECT_EQ(MacAdrContainer().toString(), "00:00:00:00:00:00");
    // Even an unset address holds six octets and not an empty vector, which the constructor would
    // refuse.
    EXPECT_EQ(MacAdrContainer().getOctets(), std::vector<uint8_t>(6, 0));
}

TEST(MacAdrContainerTest, RefusesOctetVectorsOfOtherThanSix)
{
    // 5 and 7 pin the accepted size from both sides; 0 covers the empty vector.
    for (const std::size_t size : {0U, 5U, 7U}) {
        const std::vector<uint8_t> octets(size, 0x11);
        EXPECT_THAT([&] { MacAdrContainer{octets}; },
                    ThrowsMessage<OutOfRangeError>(errorText(
                        "Out of Range Error: Invalid size of MAC address octet vector. Expected 6 octets, but got " +
                            std::to_string(size),
                        Source)));
        MacAdrContainer address(Old);
        EXPECT_THROW(address.set(octets), OutOfRangeError);
        EXPECT_EQ(address.getOctets(), Old);
    }
}

// The group at position g from the left, counted from 0, has index 5 - g: 5E is at position 2, so
// getOctet(3) returns it.
TEST(MacAdrContainerTest, OctetsCountFromTheLastGroup)
{
    const MacAdrContainer address(std::string("01:00:5E:7F:00:0A"));
    EXPECT_EQ(address.getOctet(5), 0x01);
    EXPECT_EQ(address.getOctet(3), 0x5E);
    EXPECT_EQ(address.getOctet(0), 0x0A);
    // 6 is the first index past the end; the largest uint32_t catches a check whose arithmetic
    // wraps.
    for (const uint32_t index : {6U, 0xFFFFFFFFU}) {
        EXPECT_THAT([&] { address.getOctet(index); },
                    ThrowsMessage<OutOfRangeError>(
                        errorText("Out of Range Error: Octet index is out of range of a 48bit MAC address. Got " +
                                      std::to_string(index) + " expected less than 6.",
                                  Source)));
    }
}

struct MulticastCase {
    const char* name;
    const char* group;
    const char* mac;
};

class MacAdrContainerMulticastTest : public ::testing::TestWithParam<MulticastCase> {};

// An IPv4 multicast group maps to the fixed prefix 01:00:5E, one zero bit and the low 23 bits of
// the group. The constructor and set must give the same result.
TEST_P(MacAdrContainerMulticastTest, CarriesTheLow23BitsOfTheGroup)
{
    const IpAdrContainer group{std::string(GetParam().group)};
    EXPECT_EQ(MacAdrContainer(group).toString(), GetParam().mac);
    MacAdrContainer address;
    address.set(group);
    EXPECT_EQ(address.toString(), GetParam().mac);
}

INSTANTIATE_TEST_SUITE_P(Groups, MacAdrContainerMulticastTest,
                         ::testing::Values(MulticastCase{"Highest", "239.255.255.255", "01:00:5E:7F:FF:FF"},
                                           MulticastCase{"TopBitOfSecondGroupCleared", "224.128.1.2",
                                                         "01:00:5E:00:01:02"},
                                           MulticastCase{"Lowest", "224.0.0.0", "01:00:5E:00:00:00"},
                                           MulticastCase{"MdnsGroup", "224.0.0.251", "01:00:5E:00:00:FB"}),
                         caseName);

TEST(MacAdrContainerTest, RefusesAddressesOutsideTheMulticastRange)
{
    for (const char* text : {"192.168.1.1", "223.255.255.255", "240.0.0.0"}) {
        const IpAdrContainer unicast{std::string(text)};
        EXPECT_THAT([&] { MacAdrContainer{unicast}; },
                    ThrowsMessage<InvalidArgumentError>(
                        errorText("Invalid Argument Error: IP address must be in the multicast range", Source)));
        MacAdrContainer address(Old);
        EXPECT_THROW(address.set(unicast), InvalidArgumentError);
        EXPECT_EQ(address.getOctets(), Old);
    }
}

}  // namespace
