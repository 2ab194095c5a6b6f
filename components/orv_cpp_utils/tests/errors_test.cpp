/*
 * Checks the text and the class relations of the whole error family. Each class is wrapped in a
 * function that throws it with a chosen message and line, so the same tests run over every row of
 * a table. One table covers the prefixes, another uses a single class to cover unusual messages
 * and line numbers, as the location is added in the shared root. The last tests cover catching
 * through a base and the source path in an error thrown by real code.
 */
#include "orv/error.h"

#include <functional>
#include <string>
#include <type_traits>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "orv/cpp_utils/errors.h"
#include "orv/cpp_utils/network/ipadrcontainer.h"
#include "orv/drivers/driver_errors.h"
#include "orv/pci/pci_error.h"
#include "orv/testsupport/case_name.h"
#include "orv/ts/ts_errors.h"

namespace {

using namespace Orv::CppUtil;
using Orv::Testing::caseName;

// Throws one class of the family with the given message, file "f.cpp" and line.
using Raise = std::function<void(const std::string& message, int line)>;

// Message names the constructor form to use, as some classes accept only const char* and others
// have both.
template <typename E, typename Message> Raise raise()
{
    return [](const std::string& message, int line) {
        // Decided at compile time: the branch not taken is never compiled for E, so a class
        // without a std::string form still builds.
        if constexpr (std::is_same_v<Message, const char*>) {
            // The pointer is valid only while message lives, which is enough because the error
            // composes its own text from it.
            throw E(message.c_str(), "f.cpp", line);
        } else {
            throw E(message, "f.cpp", line);
        }
    };
}

// Returns a copy of the text, since what() points into an error that is gone once the handler
// ends.
std::string textOf(const Raise& raiser, const std::string& message, int line)
{
    try {
        raiser(message, line);
    } catch (const std::exception& e) {
        return e.what();
    }
    // Matches no expected text, so a raiser that fails to throw makes the comparison fail.
    return "nothing thrown";
}

struct ClassCase {
    const char* name;
    Raise raiser;
    // Includes the trailing blank, as the test joins it directly to the message.
    std::string prefix;
};

class ErrorClassTest : public ::testing::TestWithParam<ClassCase> {};

TEST_P(ErrorClassTest, PutsItsPrefixBeforeTheMessageAndTheLocation)
{
    // For the Pci row this expects "PCI Error: bad value(f.cpp:42)".
    EXPECT_EQ(textOf(GetParam().raiser, "bad value", 42), GetParam().prefix + "bad value(f.cpp:42)");
}

TEST_P(ErrorClassTest, KeepsTheTextThroughTheBaseAndInACopy)
{
    try {
        GetParam().raiser("m", 1);
        // Ends the test if the raiser returns. An exception outside the Orv::Error family is not
        // caught below and fails the test as well.
        FAIL() << "nothing thrown";
    } catch (const Orv::Error& e) {
        const std::string expected = GetParam().prefix + "m(f.cpp:1)";
        // Reads the text through the standard base, the way a general handler would see it.
        const std::exception& base = e;
        EXPECT_EQ(base.what(), expected);
        // Both sides are const char*, so this compares addresses, not contents: what() must not
        // build a new text per call.
        EXPECT_EQ(base.what(), base.what());  // the same characters every call
        // Copying to the base cuts off the derived part; the prefix survives because the full text
        // is stored in the root.
        const Orv::Error copy(e);
        EXPECT_EQ(copy.what(), expected);
    }
}

// Rows of one class with both message forms share a prefix, so equal texts
// from std::string and const char* follow from the first test.
INSTANTIATE_TEST_SUITE_P(
    Family, ErrorClassTest,
    ::testing::Values(
        ClassCase{"InitializationFromString", raise<InitializationError, std::string>(), "Initialization Error: "},
        ClassCase{"InitializationFromChars", raise<InitializationError, const char*>(), "Initialization Error: "},
        ClassCase{"IO", raise<IOError, std::string>(), "IOErrorr: "},
        ClassCase{"NotImplemented", raise<NotImplementedError, const char*>(), "Not Implemented Error: "},
        ClassCase{"ParsingFromString", raise<ParsingError, std::string>(), "Generic parsing Error: "},
        ClassCase{"ParsingFromChars", raise<ParsingError, const char*>(), "Generic parsing Error: "},
        ClassCase{"OutOfRange", raise<OutOfRangeError, std::string>(), "Out of Range Error: "},
        ClassCase{"InvalidArgumentFromString", raise<InvalidArgumentError, std::string>(), "Invalid Argument Error: "},
        ClassCase{"InvalidArgumentFromChars", raise<InvalidArgumentError, const char*>(), "Invalid Argument Error: "},
        ClassCase{"TsPacket", raise<Orv::Ts::TsPacketError, const char*>(), "TS Packet Error: "},
        ClassCase{"Pci", raise<Orv::Pci::PciError, std::string>(), "PCI Error: "},
        ClassCase{"DevMem", raise<Orv::Drivers::DevMemError, std::string>(), "Device memory Error: "},
        ClassCase{"VekDriverBasePrefixFirst", raise<Orv::Drivers::Vek::VekDriverError, std::string>(),
                  "Driver (user space) error: VEK Driver (user space) error: "}),
    caseName);

// Here text is what should follow the prefix, with the location included.
struct LayoutCase {
    const char* name;
    std::string message;
    int line;
    std::string text;
};

class ErrorLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(ErrorLayoutTest, WritesTheMessageUnchangedAndTheLineInDecimal)
{
    EXPECT_EQ(textOf(raise<ParsingError, std::string>(), GetParam().message, GetParam().line),
              "Generic parsing Error: " + GetParam().text);
}

// The rows show that nothing is escaped or trimmed: a bracket, quotes or a line end in the message
// stay as they are, and 1000 gets no digit grouping.
INSTANTIATE_TEST_SUITE_P(Texts, ErrorLayoutTest,
                         ::testing::Values(LayoutCase{"EmptyMessage", "", 3, "(f.cpp:3)"},
                                           LayoutCase{"SingleDigitLine", "m", 7, "m(f.cpp:7)"},
                                           LayoutCase{"NegativeLine", "m", -12, "m(f.cpp:-12)"},
                                           LayoutCase{"MessageEndingInBracket", "value (5)", 10, "value (5)(f.cpp:10)"},
                                           LayoutCase{"LineEndAndQuote", "a\n\"b\"", 1000, "a\n\"b\"(f.cpp:1000)"}),
                         caseName);

// EXPECT_THROW accepts a class derived from the named one, which is what these lines depend on.
TEST(ErrorTest, SubclassesAreCaughtThroughTheirBases)
{
    EXPECT_THROW(throw Orv::Drivers::Vek::VekDriverError("m", "f", 1), Orv::Drivers::DriverError);
    EXPECT_THROW(throw Orv::Ts::TsPacketError("m", "f", 1), Orv::Ts::TsError);
    EXPECT_THROW(throw IOError("m", "f", 1), Orv::Error);
}

TEST(ErrorTest, ARealThrowNamesItsSourceUnderTheComponents)
{
    // Index 4 is the first one past the four octets. The pattern must match the whole text, hence
    // the leading ".*", and it leaves the line number open so that edits to the source do not
    // break the test.
    EXPECT_THAT([] { IpAdrContainer().getOctet(4); },
                ::testing::ThrowsMessage<OutOfRangeError>(::testing::MatchesRegex(
                    ".*\\(\\.\\./components/orv_cpp_utils/src/network/ipadrcontainer\\.cpp:[0-9]+\\)")));
}

}  // namespace
