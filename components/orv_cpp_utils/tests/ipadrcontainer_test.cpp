#include "orv/cpp_utils/network/ipadrcontainer.h"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "orv/cpp_utils/errors.h"
#include "orv/testsupport/case_name.h"
#include "orv/testsupport/error_text.h"

namespace {

using Orv::CppUtil::IpAdrContainer;
using Orv::CppUtil::OutOfRangeError;
using Orv::CppUtil::ParsingError;
using Orv::Testing::caseName;
using Orv::Testing::errorText;
using ::testing::ThrowsMessage;

// Goes to errorText with each expected message; it names the container's implementation file,
// where the errors are thrown, not this test.
constexpr const char* Source = "components/orv_cpp_utils/src/network/ipadrcontainer.cpp";

// Puts the refused input in quotes, as the parser does, so the comparison also covers a trailing
// blank or an empty text.
std::string parsingErrorText(const std::string& text)
{
    return "Generic parsing Error: Unable to parse string representation of IPv4 address: \"" + text + "\"";
}

struct ValidTextCase {
    // Ends up in the test name, so it has to be unique within its table and made of letters and
    // digits.
    const char* name;
    std::string text;
    uint32_t address;
    std::string printed;
};

class IpAdrContainerValidTextTest : public ::testing::TestWithParam<ValidTextCase> {};

// Prints from the word and not from the parsed text, so a fault in parsing can't hide one in
// printing.
TEST_P(IpAdrContainerValidTextTest, ParsesToTheTableWordAndPrintsBack)
{
    const ValidTextCase& c = GetParam();
    EXPECT_TRUE(IpAdrContainer::isValidString(c.text));
    EXPECT_EQ(IpAdrContainer::parseString(c.text), c.address);
    EXPECT_EQ(IpAdrContainer(c.text).toUInt32(), c.address);
    EXPECT_EQ(IpAdrContainer(c.address).toString(), c.printed);
}

// Leading zeros don't make a group octal: 010 gives 0x0A and not 8, and 08 is accepted although 8
// is no octal digit. Shortest and Longest mark the length limits, 7 and 15 characters.
INSTANTIATE_TEST_SUITE_P(Texts, IpAdrContainerValidTextTest,
                         ::testing::Values(ValidTextCase{"Shortest", "1.2.3.4", 0x01020304, "1.2.3.4"},
                                           ValidTextCase{"Longest", "100.100.100.100", 0x64646464, "100.100.100.100"},
                                           ValidTextCase{"FirstGroupOnTop", "192.168.1.2", 0xC0A80102, "192.168.1.2"},
                                           ValidTextCase{"AllZero", "0.0.0.0", 0, "0.0.0.0"},
                                           ValidTextCase{"AllOnes", "255.255.255.255", 0xFFFFFFFF, "255.255.255.255"},
                                           ValidTextCase{"LeadingZerosAreDecimal", "010.001.002.003", 0x0A010203,
                                                         "10.1.2.3"},
                                           ValidTextCase{"LeadingZeroBeforeEight", "1.2.3.08", 0x01020308, "1.2.3.8"}),
                         caseName);

struct InvalidTextCase {
    const char* name;
    std::string text;
    bool validShape;  // what isValidString says: it does not look at values
};

class IpAdrContainerInvalidTextTest : public ::testing::TestWithParam<InvalidTextCase> {};

TEST_P(IpAdrContainerInvalidTextTest, IsRefusedWithTheTextQuoted)
{
    const InvalidTextCase& c = GetParam();
    EXPECT_EQ(IpAdrContainer::isValidString(c.text), c.validShape);
    // The call sits in a lambda because ThrowsMessage has to run it itself to catch the exception.
    EXPECT_THAT([&] { IpAdrContainer::parseString(c.text); },
                ThrowsMessage<ParsingError>(errorText(parsingErrorText(c.text), Source)));
    EXPECT_THROW(IpAdrContainer{c.text}, ParsingError);
}

TEST_P(IpAdrContainerInvalidTextTest, SetLeavesTheAddressUnchanged)
{
    // Starts from a non-zero address, so a set that cleared the value before throwing would be
    // noticed.
    IpAdrContainer address(0x0A010203);
    EXPECT_THROW(address.set(GetParam().text), ParsingError);
    EXPECT_EQ(address.toString(), "10.1.2.3");
}

// ThreeGroups has 8 characters, within the valid lengths, so only counting the groups refuses it;
// TooLong has 16, one more than the longest valid text. HighByte holds a byte above 127, which is
// negative where char is signed.
INSTANTIATE_TEST_SUITE_P(
    Texts, IpAdrContainerInvalidTextTest,
    ::testing::Values(
        InvalidTextCase{"GroupAbove255", "256.1.1.1", true}, InvalidTextCase{"LastGroupAbove255", "1.1.1.999", true},
        InvalidTextCase{"TooShort", "1.2.3", false}, InvalidTextCase{"ThreeGroups", "10.20.30", false},
        InvalidTextCase{"EndsWithDot", "11.22.33.", false}, InvalidTextCase{"StartsWithDot", ".1.2.3.4", false},
        InvalidTextCase{"TwoDotsInARow", "1..2.3.4", false}, InvalidTextCase{"FourDots", "1.2.3.4.5", false},
        InvalidTextCase{"GroupOfFourDigits", "1234.1.1.1", false}, InvalidTextCase{"TrailingBlank", "1.2.3.4 ", false},
        InvalidTextCase{"Empty", "", false}, InvalidTextCase{"TooLong", "100.100.100.1000", false},
        InvalidTextCase{"Letter", "1.2.3.a", false}, InvalidTextCase{"Sign", "+1.2.3.4", false},
        InvalidTextCase{"ControlCharacter", "1.2\t.3.4", false}, InvalidTextCase{"HighByte", "1.2.3.\xB9", false}),
    caseName);

struct OctetCase {
    const char* name;
    uint32_t index;
    uint8_t octet;
};

class IpAdrContainerOctetTest : public ::testing::TestWithParam<OctetCase> {};

// Index 0 is the low byte of the word: 0xC0A80102 gives 2 there, and 0xC0, which is 192, at index
// 3.
TEST_P(IpAdrContainerOctetTest, CountsFromTheLastDottedGroup)
{
    EXPECT_EQ(IpAdrContainer("192.168.1.2").getOctet(GetParam().index), GetParam().octet);
}

INSTANTIATE_TEST_SUITE_P(Indices, IpAdrContainerOctetTest,
                         ::testing::Values(OctetCase{"Zero", 0, 2}, OctetCase{"One", 1, 1}, OctetCase{"Two", 2, 168},
                                           OctetCase{"Three", 3, 192}),
                         caseName);

TEST(IpAdrContainerTest, RefusesOctetIndicesAboveThree)
{
    const IpAdrContainer address("192.168.1.2");
    // 4 is the first index past the end. 0xFFFFFFFF would slip through a check that adds 1 to the
    // index, since the sum wraps to 0.
    for (const uint32_t index : {4U, 0xFFFFFFFFU}) {
        EXPECT_THAT([&] { address.getOctet(index); },
                    ThrowsMessage<OutOfRangeError>(errorText(
                        "Out of Range Error: Octet index (" + std::to_string(index) + ") out of range.", Source)));
    }
}

TEST(IpAdrContainerTest, OctetVectorListsTheLastDottedGroupFirst)
{
    // A position in the vector equals the index for getOctet, so the list reads backwards against
    // the dotted text.
    const std::vector<uint8_t> octets{2, 1, 168, 192};
    EXPECT_EQ(IpAdrContainer("192.168.1.2").toOctetVector(), octets);
    EXPECT_EQ(IpAdrContainer::parseOctetVector(octets), 0xC0A80102U);
    EXPECT_EQ(IpAdrContainer(octets).toString(), "192.168.1.2");
}

TEST(IpAdrContainerTest, RefusesOctetVectorsOfOtherThanFour)
{
    for (const std::size_t size : {0U, 3U, 5U}) {
        // Parentheses ask for size copies of 7; braces would ask for a list of two elements.
        const std::vector<uint8_t> octets(size, 7);
        EXPECT_THAT([&] { IpAdrContainer::parseOctetVector(octets); },
                    ThrowsMessage<OutOfRangeError>(errorText("Out of Range Error: Octet vector has invalid size (" +
                                                                 std::to_string(size) + ") expected 4",
                                                             Source)));
        // Braces are needed here: with parentheses the statement would declare a new variable
        // named octets and build nothing from the vector.
        EXPECT_THROW(IpAdrContainer{octets}, OutOfRangeError);
        IpAdrContainer address(0x0A010203);
        EXPECT_THROW(address.set(octets), OutOfRangeError);
        EXPECT_EQ(address.toUInt32(), 0x0A010203U);
    }
}

TEST(IpAdrContainerTest, SettersReplaceTheAddress)
{
    IpAdrContainer address;
    EXPECT_EQ(address.toString(), "0.0.0.0");
    address.set("224.1.2.3");
    EXPECT_EQ(address.toUInt32(), 0xE0010203U);
    // The vector is in octet order, so {4, 3, 2, 1} prints as 1.2.3.4.
    address.set(std::vector<uint8_t>{4, 3, 2, 1});
    EXPECT_EQ(address.toString(), "1.2.3.4");
    address.set(0xC0A80102U);
    EXPECT_EQ(address.toString(), "192.168.1.2");
}

struct MulticastCase {
    const char* name;
    const char* text;
    bool multicast;
};

class IpAdrContainerMulticastTest : public ::testing::TestWithParam<MulticastCase> {};

TEST_P(IpAdrContainerMulticastTest, TellsTheMulticastRange)
{
    EXPECT_EQ(IpAdrContainer(std::string(GetParam().text)).isMulticast(), GetParam().multicast);
}

INSTANTIATE_TEST_SUITE_P(Bounds, IpAdrContainerMulticastTest,
                         ::testing::Values(MulticastCase{"First", "224.0.0.0", true},
                                           MulticastCase{"Last", "239.255.255.255", true},
                                           MulticastCase{"JustBelow", "223.255.255.255", false},
                                           MulticastCase{"JustAbove", "240.0.0.0", false}),
                         caseName);

}  // namespace
