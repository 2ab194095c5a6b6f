/*
 * Exercises IpOutEntry, which holds a destination MAC, address, UDP port, RTP flag and enabled
 * flag that map to four 32-bit words, plus a TSO index that is not part of those words. Entries
 * are built, loaded or cleared, then compared both as fields and as the words they serialize to.
 * Further tests cover refused values, which calls put an entry in use, and what equality and
 * ordering take into account. Serialization and the before-and-after check of refusals come from
 * the shared entry helpers.
 */
#include "orv/userspace_drivers/drivers/vek/ts/ipoutentry.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "entry_test_helpers.h"
#include "orv/cpp_utils/network/ipadrcontainer.h"
#include "orv/cpp_utils/network/macadrcontainer.h"
#include "orv/testsupport/case_name.h"

namespace {

using Orv::CppUtil::IpAdrContainer;
using Orv::CppUtil::MacAdrContainer;
using Orv::Drivers::Vek::IpOutEntry;
using Orv::Testing::caseName;
using Orv::Testing::expectRefusedWithoutChange;
using Orv::Testing::loadedWith;
using Orv::Testing::serializedWords;

const char* const Source = "components/orv_userspace_drivers/src/drivers/vek/ts/ipoutentry.cpp";

// Both flags sit in word 3, directly above the port in bits 0 to 15.
constexpr uint32_t RtpBit = 1U << 16;
constexpr uint32_t EnabledBit = 1U << 17;

// TSO index 3 sending to 01:00:5E:01:02:03, 239.1.2.3, port 5000 with RTP.
IpOutEntry exampleEntry()
{
    return IpOutEntry(3, MacAdrContainer("01:00:5E:01:02:03"), IpAdrContainer("239.1.2.3"), 5000, true);
}
// The first two MAC octets fill the low half of word 0 and the other four fill word 1. Word 2 is
// the address, and word 3 comes to 0x00031388, since 5000 is 0x1388 and the flags add bits 16 and
// 17. Index 3 appears nowhere, so it cannot be recovered from the words.
const std::vector<uint32_t> ExampleWords{0x00000100, 0x5E010203, 0xEF010203, 5000 | RtpBit | EnabledBit};

struct Fields {
    uint32_t tsoIdx;
    const char* mac;
    const char* ip;
    uint32_t port;
    bool rtp;
    bool enabled;
};

void expectFields(const IpOutEntry& entry, const Fields& f)
{
    EXPECT_EQ(entry.getTSOIdx(), f.tsoIdx);
    EXPECT_EQ(entry.getMacAddress().toString(), f.mac);
    EXPECT_EQ(entry.getIpAddress().toString(), f.ip);
    EXPECT_EQ(entry.getUdpPort(), f.port);
    EXPECT_EQ(entry.isRtp(), f.rtp);
    EXPECT_EQ(entry.isEnabled(), f.enabled);
}

// The entry is given as a function, so it is built when its test runs and not while the table is
// being filled.
struct Case {
    const char* name;
    std::function<IpOutEntry()> make;
    Fields fields;
    std::vector<uint32_t> serialized;
};

class IpOutEntryWordsTest : public ::testing::TestWithParam<Case> {};

TEST_P(IpOutEntryWordsTest, GivesTheFieldsAndWords)
{
    const Case& c = GetParam();
    const IpOutEntry entry = c.make();
    expectFields(entry, c.fields);
    EXPECT_EQ(serializedWords(entry), c.serialized);
}

// Works on a copy and returns it, so a table row can clear an entry within a single expression.
IpOutEntry cleared(IpOutEntry entry)
{
    entry.clear();
    return entry;
}

// Loading never touches the TSO index: the entries below are loaded at 9.
INSTANTIATE_TEST_SUITE_P(
    Entries, IpOutEntryWordsTest,
    ::testing::Values(
        Case{"Default",
             [] { return IpOutEntry(); },
             {255, "00:00:00:00:00:00", "0.0.0.0", 65535, false, false},
             {0, 0, 0, 0x0000FFFF}},
        Case{"TsoIdxOnly",
             [] { return IpOutEntry(7); },
             {7, "00:00:00:00:00:00", "0.0.0.0", 65535, false, false},
             {0, 0, 0, 0x0000FFFF}},
        Case{"AllFields", exampleEntry, {3, "01:00:5E:01:02:03", "239.1.2.3", 5000, true, true}, ExampleWords},
        Case{"Loaded",
             [] { return loadedWith(IpOutEntry(9), ExampleWords); },
             {9, "01:00:5E:01:02:03", "239.1.2.3", 5000, true, true},
             ExampleWords},
        Case{"LoadedUnusedBitsIgnored",
             [] {
                 // The upper half of word 0 and bits 18 to 31 of word 3 hold no field. Loading
                 // accepts them set, and serializing gives 0x00000100 and 0x0003FFFF, the latter
                 // being the port and both flags.
                 return loadedWith(IpOutEntry(9), {0xFFFF0100, 0x5E010203, 0xEF010203, 0xFFFFFFFF});
             },
             {9, "01:00:5E:01:02:03", "239.1.2.3", 65535, true, true},
             {0x00000100, 0x5E010203, 0xEF010203, 0x0003FFFF}},
        Case{"LoadedMacOctetOrder",
             [] {
                 // Six different octets make a swap visible: A1 and B2 come from word 0, C3 to F6
                 // from word 1, high byte first.
                 return loadedWith(IpOutEntry(9), {0x0000A1B2, 0xC3D4E5F6, 0, 0});
             },
             {9, "A1:B2:C3:D4:E5:F6", "0.0.0.0", 0, false, false},
             {0x0000A1B2, 0xC3D4E5F6, 0, 0}},
        Case{"ClearKeepsTheMac",
             [] { return cleared(exampleEntry()); },
             {255, "01:00:5E:01:02:03", "0.0.0.0", 65535, false, false},
             {0x00000100, 0x5E010203, 0, 0x0000FFFF}}),
    caseName);

// Fields and words are stored apart, and constructing an entry fills just the fields. Code that
// needs the words must call serialize() first, otherwise it reads four zeros, as here.
TEST(IpOutEntryTest, WordsStayZeroUntilSerialized)
{
    EXPECT_EQ(exampleEntry().getSerializedData(), std::vector<uint32_t>(4, 0));
}

using RefusalCase = Orv::Testing::RefusalCase<IpOutEntry>;

class IpOutEntryRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(IpOutEntryRefusalTest, RaisesItsMessageAndChangesNothing)
{
    IpOutEntry entry = exampleEntry();
    // Serializing first gives the entry nonzero words. A refused call that reset them would
    // otherwise go unnoticed, as they would have been zero anyway.
    entry.serialize();
    expectRefusedWithoutChange(entry, GetParam(), Source);
}

// An index of 256 together with port 65536 reports the index, so it is checked before the port.
// CreatePort uses 255, the largest index accepted, to reach the port check.
INSTANTIATE_TEST_SUITE_P(
    Ranges, IpOutEntryRefusalTest,
    ::testing::Values(
        RefusalCase{"SetTsoIdx", [](IpOutEntry& e) { e.setTSOIdx(256); }, "TSOIdx out of range"},
        RefusalCase{"SetUdpPort", [](IpOutEntry& e) { e.setUdpPort(65536); }, "UDPPort out of range"},
        RefusalCase{"CreateTsoIdx", [](IpOutEntry&) { IpOutEntry(256); }, "TSOIdx out of range"},
        RefusalCase{"CreateTsoIdxBeforePort",
                    [](IpOutEntry&) { IpOutEntry(256, MacAdrContainer(), IpAdrContainer(), 65536, false); },
                    "TSOIdx out of range"},
        RefusalCase{"CreatePort",
                    [](IpOutEntry&) { IpOutEntry(255, MacAdrContainer(), IpAdrContainer(), 65536, false); },
                    "UDPPort out of range"}),
    caseName);

struct SetterCase {
    const char* name;
    std::function<void(IpOutEntry&)> set;
    bool enables;
};

class IpOutEntrySetterTest : public ::testing::TestWithParam<SetterCase> {};

TEST_P(IpOutEntrySetterTest, PutsTheEntryInUseOrNot)
{
    IpOutEntry entry;
    GetParam().set(entry);
    EXPECT_EQ(entry.isEnabled(), GetParam().enables);
    EXPECT_EQ(serializedWords(entry)[3] & EnabledBit, GetParam().enables ? EnabledBit : 0);
}

// Setting the MAC, address, port or RTP flag puts the entry in use, even where the value is
// unchanged, as with port 65535 or RTP off. Setting the TSO index does not, which fits its absence
// from the words.
INSTANTIATE_TEST_SUITE_P(
    Setters, IpOutEntrySetterTest,
    ::testing::Values(SetterCase{"Mac", [](IpOutEntry& e) { e.setMacAddress(MacAdrContainer()); }, true},
                      SetterCase{"Address", [](IpOutEntry& e) { e.setIpAddress(IpAdrContainer()); }, true},
                      SetterCase{"UdpPortMax", [](IpOutEntry& e) { e.setUdpPort(65535); }, true},
                      SetterCase{"RtpOff", [](IpOutEntry& e) { e.setRtp(false); }, true},
                      SetterCase{"TsoIdxMax", [](IpOutEntry& e) { e.setTSOIdx(255); }, false},
                      SetterCase{"DisableAfterRtp",
                                 [](IpOutEntry& e) {
                                     // The RTP call puts the entry in use, so that disable() has
                                     // something to undo.
                                     e.setRtp(false);
                                     e.disable();
                                 },
                                 false}),
    caseName);

// Index, MAC and RTP are the same for each entry made here, which leaves address and port as the
// only differences between two of them.
IpOutEntry entryTo(const char* ip, uint32_t port)
{
    return IpOutEntry(1, MacAdrContainer(), IpAdrContainer(ip), port, false);
}

TEST(IpOutEntryTest, OrdersByAddressThenPort)
{
    EXPECT_TRUE(entryTo("10.0.0.1", 5000) < entryTo("10.0.0.2", 1));
    EXPECT_TRUE(entryTo("10.0.0.1", 1) < entryTo("10.0.0.1", 2));
    // As unsigned values these are 0x7FFFFFFF and 0x80000000; a signed comparison would reverse
    // them.
    EXPECT_TRUE(entryTo("127.255.255.255", 0) < entryTo("128.0.0.0", 0));
    EXPECT_TRUE(entryTo("10.0.0.2", 1) > entryTo("10.0.0.1", 5000));
    EXPECT_FALSE(entryTo("10.0.0.1", 2) <= entryTo("10.0.0.1", 1));
    EXPECT_FALSE(entryTo("10.0.0.1", 1) >= entryTo("10.0.0.1", 2));
}

TEST(IpOutEntryTest, EqualityIgnoresMacRtpAndEnabled)
{
    IpOutEntry other = entryTo("239.1.2.3", 5000);
    other.setMacAddress(MacAdrContainer("01:00:5E:01:02:03"));
    other.setRtp(true);
    // This has to come last, because the two setters before it would put the entry in use again.
    // The entries then differ in MAC, RTP and enabled flag, yet must still compare equal.
    other.disable();
    const IpOutEntry entry = entryTo("239.1.2.3", 5000);
    EXPECT_TRUE(entry == other);
    EXPECT_FALSE(entry != other);
    EXPECT_FALSE(entry < other);
    EXPECT_FALSE(entry > other);
    EXPECT_TRUE(entry <= other);
    EXPECT_TRUE(entry >= other);
}

// The index counts for equality but not for order, so entries with indexes 1 and 2 and the same
// destination tie under < while being unequal. Neither operator can stand in for the other.
TEST(IpOutEntryTest, EntriesOfOtherTsoIndexesDifferButNeitherIsLess)
{
    IpOutEntry other = entryTo("239.1.2.3", 5000);
    other.setTSOIdx(2);
    const IpOutEntry entry = entryTo("239.1.2.3", 5000);
    EXPECT_TRUE(entry != other);
    EXPECT_FALSE(entry < other);
    EXPECT_FALSE(other < entry);
}

}  // namespace
