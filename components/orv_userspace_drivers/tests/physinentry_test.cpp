/*
 * Checks PhysInEntry, a table entry whose single word holds the TSIidx in bits 7..0, while the
 * PHYIidx is the entry's position and stays out of the word. One group of cases builds entries by
 * constructor or by loading a word, then compares both fields and the serialized word. Another
 * makes refused calls and expects the entry to stay as it was.
 */
#include "orv/userspace_drivers/drivers/vek/ts/physinentry.h"

#include <cstdint>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "entry_test_helpers.h"

#include "orv/testsupport/case_name.h"

namespace {

using Orv::Drivers::Vek::PhysInEntry;
using Orv::Testing::caseName;
using Orv::Testing::expectRefusedWithoutChange;
using Orv::Testing::loadedWith;
using Orv::Testing::serializedWords;

const char* const Source = "components/orv_userspace_drivers/src/drivers/vek/ts/physinentry.cpp";

struct Case {
    const char* name;
    // A factory, so that constructed and loaded entries go through the same test body.
    std::function<PhysInEntry()> make;
    uint32_t phyIidx;
    uint32_t tsiIdx;
    uint32_t word;
};

class PhysInEntryWordTest : public ::testing::TestWithParam<Case> {};

// Loading 0xFFFFFF05 at position 9 keeps only 0x05: the TSIidx is 5, the position is still 9 and
// the word comes back as 0x00000005, without the upper 24 bits.
TEST_P(PhysInEntryWordTest, GivesTheFieldsAndWord)
{
    const Case& c = GetParam();
    const PhysInEntry entry = c.make();
    EXPECT_EQ(entry.getPHYIidx(), c.phyIidx);
    EXPECT_EQ(entry.getTSIidx(), c.tsiIdx);
    EXPECT_EQ(serializedWords(entry), std::vector<uint32_t>{c.word});
}

// Loading decodes bits 7..0 and keeps the entry's position.
INSTANTIATE_TEST_SUITE_P(
    Entries, PhysInEntryWordTest,
    ::testing::Values(Case{"Default", [] { return PhysInEntry(); }, 31, 255, 0x000000FF},
                      Case{"PositionOnly", [] { return PhysInEntry(63); }, 63, 255, 0x000000FF},
                      Case{"Feeding", [] { return PhysInEntry(2, 7); }, 2, 7, 0x00000007},
                      Case{"Limits", [] { return PhysInEntry(0, 0); }, 0, 0, 0},
                      Case{"LoadedOtherBitsSet", [] { return loadedWith(PhysInEntry(9), {0xFFFFFF05}); }, 9, 5,
                           0x00000005},
                      Case{"LoadedNone", [] { return loadedWith(PhysInEntry(2), {0x000000FF}); }, 2, 255, 0x000000FF}),
    caseName);

using RefusalCase = Orv::Testing::RefusalCase<PhysInEntry>;

class PhysInEntryRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(PhysInEntryRefusalTest, RaisesItsMessageAndChangesNothing)
{
    PhysInEntry entry(2, 7);
    // Brings the stored word in line with the fields before the refused call.
    entry.serialize();
    expectRefusedWithoutChange(entry, GetParam(), Source);
}

// 256 and 64 are the first values past the limits 255 and 63. The constructor tests its second
// argument first: (70, 300) reports 300, and 70 is reported only once the TSIidx is valid.
INSTANTIATE_TEST_SUITE_P(
    Ranges, PhysInEntryRefusalTest,
    ::testing::Values(
        RefusalCase{"SetTsiIdx", [](PhysInEntry& e) { e.setTSIidx(256); }, "Cannot set TSIidx - invalid TSIidx (256)"},
        RefusalCase{"SetPhyIidx", [](PhysInEntry& e) { e.setPHYIidx(64); }, "Cannot set PHYIidx invalid PHYIidx (64)"},
        RefusalCase{"CreatePhyIidx", [](PhysInEntry&) { PhysInEntry(64); },
                    "Cannot create PhysInEntry - invalid PHYIidx (64)"},
        RefusalCase{"CreateTsiIdxBeforePhyIidx", [](PhysInEntry&) { PhysInEntry(70, 300); },
                    "Cannot create PhysInEntry - invalid TSIidx (300)"},
        RefusalCase{"CreatePhyIidxAfterTsiIdx", [](PhysInEntry&) { PhysInEntry(70, 3); },
                    "Cannot create PhysInEntry - invalid PHYIidx (70)"}),
    caseName);

TEST(PhysInEntryTest, SettersAcceptTheirLimits)
{
    PhysInEntry entry(2, 7);
    entry.setPHYIidx(63);
    entry.setTSIidx(255);
    // 255 is also the TSIidx that the one-argument constructor sets, hence the equality.
    EXPECT_TRUE(entry == PhysInEntry(63));
    entry.setPHYIidx(0);
    entry.setTSIidx(0);
    EXPECT_TRUE(entry == PhysInEntry(0, 0));
}

TEST(PhysInEntryTest, EqualityComparesBothFields)
{
    EXPECT_TRUE(PhysInEntry() == PhysInEntry());
    EXPECT_FALSE(PhysInEntry(1, 7) == PhysInEntry(2, 7));
    EXPECT_FALSE(PhysInEntry(1, 7) == PhysInEntry(1, 8));
}

}  // namespace
