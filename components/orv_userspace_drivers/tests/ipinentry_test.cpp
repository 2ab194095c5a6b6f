/*
 * Exercises IpInEntry, which keeps an address, a UDP port, a TSI index and an enabled flag and
 * converts them to and from two 32-bit words. Loading goes through setSerializedData and the
 * getters, while the way back needs serialize() before getSerializedData(). Parameterized tables
 * cover the word layout, the setters that put an entry in use, the refusals and the ordering. The
 * refusal tests also compare the entry before and after, because a rejected value must leave no
 * trace.
 */
#include "orv/userspace_drivers/drivers/vek/ts/ipinentry.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "orv/cpp_utils/network/ipadrcontainer.h"
#include "orv/drivers/driver_errors.h"
#include "orv/testsupport/case_name.h"
#include "orv/testsupport/error_text.h"

namespace {

using Orv::CppUtil::IpAdrContainer;
using Orv::Drivers::Vek::IpInEntry;
using Orv::Drivers::Vek::VekDriverError;
using Orv::Testing::caseName;
using Orv::Testing::errorText;
using ::testing::ThrowsMessage;

const char* const Source = "components/orv_userspace_drivers/src/drivers/vek/ts/ipinentry.cpp";
const std::string Prefix = "Driver (user space) error: VEK Driver (user space) error: ";

// Word 1 packs the port in bits 0 to 15, the TSI index in bits 16 to 23 and this flag in bit 24.
// Word 0 is the whole address, with the first octet in its top byte.
constexpr uint32_t EnabledBit = 1U << 24;

void expectFields(const IpInEntry& entry, const std::string& ip, uint32_t port, uint32_t tsiIdx, bool enabled)
{
    EXPECT_EQ(entry.getIpAddress().toString(), ip);
    EXPECT_EQ(entry.getUdpPort(), port);
    EXPECT_EQ(entry.getTsiIdx(), tsiIdx);
    EXPECT_EQ(entry.isEnabled(), enabled);
}

// The entry is taken by value, so serialize() rewrites the words of a copy and the caller's entry
// can be const or be checked further.
std::vector<uint32_t> serialized(IpInEntry entry)
{
    entry.serialize();
    return entry.getSerializedData();
}

// Words as a table holds them, the fields they decode to, and the words those
// fields serialize back to (bits 31..25 of word 1 are no field: dropped).
struct LayoutCase {
    const char* name;
    std::vector<uint32_t> stored;
    const char* ip;
    uint32_t port;
    uint32_t tsiIdx;
    bool enabled;
    std::vector<uint32_t> serialized;
};

class IpInEntryLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(IpInEntryLayoutTest, DecodesTheWordsAndSerializesTheFields)
{
    const LayoutCase& c = GetParam();
    IpInEntry entry;
    // Loading alone must make the getters answer from the new words; no other call stands between
    // the two.
    entry.setSerializedData(c.stored);
    expectFields(entry, c.ip, c.port, c.tsiIdx, c.enabled);
    EXPECT_EQ(serialized(entry), c.serialized);
}

// In the Enabled row, 4000 | 7 << 16 | 1 << 24 is 0x01070FA0, which decodes to port 4000, index 7
// and in use. AllOnes comes back as 0x01FFFFFF because the seven bits above the flag are not kept,
// and UnusedBitsIgnored shows that those bits do not enable an entry either.
INSTANTIATE_TEST_SUITE_P(
    Words, IpInEntryLayoutTest,
    ::testing::Values(
        LayoutCase{"Cleared", {0xFFFFFFFF, 0x00FFFFFF}, "255.255.255.255", 65535, 255, false, {0xFFFFFFFF, 0x00FFFFFF}},
        LayoutCase{"Enabled",
                   {0xC0A80102, 4000 | 7U << 16 | EnabledBit},
                   "192.168.1.2",
                   4000,
                   7,
                   true,
                   {0xC0A80102, 4000 | 7U << 16 | EnabledBit}},
        LayoutCase{
            "NotEnabled", {0xC0A80102, 4000 | 7U << 16}, "192.168.1.2", 4000, 7, false, {0xC0A80102, 4000 | 7U << 16}},
        LayoutCase{"Zero", {0, 0}, "0.0.0.0", 0, 0, false, {0, 0}},
        LayoutCase{
            "UnusedBitsIgnored", {0xEF010203, 0xFE000000 | 1234}, "239.1.2.3", 1234, 0, false, {0xEF010203, 1234}},
        LayoutCase{"AllOnes", {0xFFFFFFFF, 0xFFFFFFFF}, "255.255.255.255", 65535, 255, true, {0xFFFFFFFF, 0x01FFFFFF}}),
    caseName);

// A cleared entry has all ones in its address, port and index, with only the enabled bit telling
// it apart from a used entry holding the same values. That is why word 1 is 0x00FFFFFF and not
// 0x01FFFFFF.
TEST(IpInEntryTest, DefaultEntryIsClearedAndNotInUse)
{
    const IpInEntry entry;
    expectFields(entry, "255.255.255.255", 65535, 255, false);
    EXPECT_EQ(serialized(entry), (std::vector<uint32_t>{0xFFFFFFFF, 0x00FFFFFF}));
}

TEST(IpInEntryTest, ConstructorsWithArgumentsMakeAnEntryInUse)
{
    // Giving just the index leaves address and port at zero, not at the all-ones values of the
    // default constructor.
    expectFields(IpInEntry(7), "0.0.0.0", 0, 7, true);
    expectFields(IpInEntry(255, IpAdrContainer(0xEF000001), 65535), "239.0.0.1", 65535, 255, true);
    const IpInEntry fromText(7, "192.168.1.2", 4000);
    expectFields(fromText, "192.168.1.2", 4000, 7, true);
    EXPECT_EQ(serialized(fromText), (std::vector<uint32_t>{0xC0A80102, 4000 | 7U << 16 | EnabledBit}));
}

// Any setter, whatever the value, puts a cleared entry in use.
struct SetterCase {
    const char* name;
    std::function<void(IpInEntry&)> set;
};

class IpInEntrySetterTest : public ::testing::TestWithParam<SetterCase> {};

TEST_P(IpInEntrySetterTest, PutsTheEntryInUse)
{
    IpInEntry entry;
    GetParam().set(entry);
    EXPECT_TRUE(entry.isEnabled());
    EXPECT_EQ(serialized(entry)[1] & EnabledBit, EnabledBit);
}

// UdpPortMax, SameTsiIdx and AddressValue store what a default entry already holds. The flag must
// therefore follow from the call itself, not from a change of value.
INSTANTIATE_TEST_SUITE_P(
    Setters, IpInEntrySetterTest,
    ::testing::Values(SetterCase{"UdpPortZero", [](IpInEntry& e) { e.setUdpPort(0); }},
                      SetterCase{"UdpPortMax", [](IpInEntry& e) { e.setUdpPort(65535); }},
                      SetterCase{"SameTsiIdx", [](IpInEntry& e) { e.setTsiIdx(255); }},
                      SetterCase{"AddressValue", [](IpInEntry& e) { e.setIpAddress(IpAdrContainer(0xFFFFFFFF)); }},
                      SetterCase{"AddressText", [](IpInEntry& e) { e.setIpAddress("010.001.002.003"); }}),
    caseName);

// Leading zeros do not switch a group to octal: "010" is read as 10, where octal would give 8.
TEST(IpInEntryTest, AddressTextIsParsedAsIPv4)
{
    IpInEntry entry;
    entry.setIpAddress("010.001.002.003");
    EXPECT_EQ(entry.getIpAddress().toString(), "10.1.2.3");
}

// A refusal: the action, and the message it must raise. The entry it is tried
// on must come out exactly as it went in.
struct RefusalCase {
    const char* name;
    std::function<void(IpInEntry&)> act;
    const char* message;
};

class IpInEntryRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(IpInEntryRefusalTest, RaisesItsMessageAndChangesNothing)
{
    const RefusalCase& c = GetParam();
    IpInEntry entry;
    // The enabled bit is left clear on purpose. Since a successful setter turns it on, a setter
    // that did so before checking its argument would be caught by the expectFields call below.
    entry.setSerializedData({0x0A000001, 1000 | 3U << 16});  // loaded, not in use
    const std::vector<uint32_t> before = serialized(entry);

    EXPECT_THAT([&] { c.act(entry); }, ThrowsMessage<VekDriverError>(errorText(Prefix + c.message, Source)));
    expectFields(entry, "10.0.0.1", 1000, 3, false);
    EXPECT_EQ(serialized(entry), before);
}

// Rows with two or more bad arguments fix the order of the constructor checks: address text first,
// then TSI index, then port. With (256, "1..2.3", 70000) the address is reported; once the text is
// valid, the same numbers report the index. The limits are 255 for the index and 65535 for the
// port, so 256 and 65536 are the first values refused. The Create rows ignore the entry they are
// handed, which then trivially stays the same.
INSTANTIATE_TEST_SUITE_P(
    Ranges, IpInEntryRefusalTest,
    ::testing::Values(
        RefusalCase{"SetTsiIdx", [](IpInEntry& e) { e.setTsiIdx(256); }, "Attempt to set invalid TSIidx (256)"},
        RefusalCase{"SetUdpPort", [](IpInEntry& e) { e.setUdpPort(65536); }, "Attempt to set invalid UDP port (65536)"},
        RefusalCase{"SetAddressGroupTooLarge", [](IpInEntry& e) { e.setIpAddress("256.1.1.1"); },
                    "Attempt to set invalid IP address (256.1.1.1)"},
        RefusalCase{"SetAddressShape", [](IpInEntry& e) { e.setIpAddress("1.2.3"); },
                    "Attempt to set invalid IP address (1.2.3)"},
        RefusalCase{"CreateTsiIdx", [](IpInEntry&) { IpInEntry(256); }, "IpInEntry created with invalid TSIidx (256)"},
        RefusalCase{"CreateTsiIdxBeforePort", [](IpInEntry&) { IpInEntry(4096, IpAdrContainer(), 70000); },
                    "IpInEntry created with invalid TSIidx (4096)"},
        RefusalCase{"CreatePort", [](IpInEntry&) { IpInEntry(0, IpAdrContainer(), 65536); },
                    "IpInEntry created with invalid UDP port (65536)"},
        RefusalCase{"CreateAddressBeforeNumbers", [](IpInEntry&) { IpInEntry(256, "1..2.3", 70000); },
                    "IpInEntry created with invalid IP address (1..2.3)"},
        RefusalCase{"CreateTsiIdxAfterAddress", [](IpInEntry&) { IpInEntry(256, "1.2.3.4", 70000); },
                    "IpInEntry created with invalid TSIidx (256)"},
        RefusalCase{"CreatePortFromText", [](IpInEntry&) { IpInEntry(1, "1.2.3.4", 65536); },
                    "IpInEntry created with invalid UDP port (65536)"}),
    caseName);

// Equality compares the index but not the enabled flag, whereas the relational operators leave the
// index out. Two entries can thus be unequal while neither is less, and both <= and >= hold. A
// container sorted with operator< would treat first and second as duplicates.
TEST(IpInEntryTest, EqualityIgnoresEnabledAndOrderIgnoresTsiIdx)
{
    IpInEntry enabled;
    enabled.setTsiIdx(255);  // same fields as a cleared entry, but in use
    EXPECT_TRUE(enabled == IpInEntry());

    const IpInEntry first(1, "10.0.0.1", 5000);
    const IpInEntry second(2, "10.0.0.1", 5000);
    EXPECT_FALSE(first == second);
    EXPECT_FALSE(first < second);
    EXPECT_FALSE(first > second);
    EXPECT_TRUE(first <= second);
    EXPECT_TRUE(first >= second);
}

struct OrderCase {
    const char* name;
    const char* lowerIp;
    uint32_t lowerPort;
    const char* higherIp;
    uint32_t higherPort;
};

class IpInEntryOrderTest : public ::testing::TestWithParam<OrderCase> {};

TEST_P(IpInEntryOrderTest, OrdersByAddressThenPort)
{
    const OrderCase& c = GetParam();
    // The lower entry gets the larger index, 9 against 0, so a comparison that let the index
    // decide first would come out the wrong way round.
    const IpInEntry lower(9, c.lowerIp, c.lowerPort);
    const IpInEntry higher(0, c.higherIp, c.higherPort);
    EXPECT_TRUE(lower < higher);
    EXPECT_FALSE(higher < lower);
    EXPECT_TRUE(higher > lower);
    EXPECT_TRUE(lower <= higher);
    EXPECT_FALSE(lower >= higher);
    EXPECT_FALSE(lower == higher);
}

// AddressBeforePort pairs the lower address with the higher port, so the port must not outweigh
// the address. AddressAsUnsigned compares 0x7FFFFFFF with 0x80000000; read as signed numbers, the
// second would be negative and sort first.
INSTANTIATE_TEST_SUITE_P(Pairs, IpInEntryOrderTest,
                         ::testing::Values(OrderCase{"AddressBeforePort", "10.0.0.1", 5000, "10.0.0.2", 1},
                                           OrderCase{"PortWhenAddressesEqual", "10.0.0.1", 1, "10.0.0.1", 2},
                                           OrderCase{"AddressAsUnsigned", "127.255.255.255", 0, "128.0.0.0", 0}),
                         caseName);

}  // namespace
