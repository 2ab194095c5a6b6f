/*
 * Pins how a TSI map entry turns into its single 32-bit word and back, and which index values it
 * accepts. One parameterized suite compares getters and serialized word for built and loaded
 * entries; another checks the message of each refused call and that the entry stays unchanged.
 * Plain tests cover the setters' limits and equality.
 */
#include "orv/userspace_drivers/drivers/vek/ts/tsimapentry.h"

#include <cstdint>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "entry_test_helpers.h"

#include "orv/testsupport/case_name.h"

namespace {

using Orv::Drivers::Vek::TsiMapEntry;
using Orv::Testing::caseName;
using Orv::Testing::expectRefusedWithoutChange;
using Orv::Testing::loadedWith;
using Orv::Testing::serializedWords;

const char* const Source = "components/orv_userspace_drivers/src/drivers/vek/ts/tsimapentry.cpp";

// The flag sits just above the 12-bit PID index: index 100 enabled is 0x064 | 0x1000 = 0x1064.
constexpr uint32_t EnabledBit = 1U << 12;

// One way to make an entry and what it must then hold. The entry is made by a function so that
// construction and loading run inside the test.
struct Case {
    const char* name;
    std::function<TsiMapEntry()> make;
    uint32_t tsiIdx;
    uint32_t pidIdx;
    bool enabled;
    // The TSI index is the entry's position and is not part of this word: TsiMapEntry(3, 100)
    // gives only 100 and the enabled bit.
    uint32_t word;
};

class TsiMapEntryWordTest : public ::testing::TestWithParam<Case> {};

TEST_P(TsiMapEntryWordTest, GivesTheFieldsAndWord)
{
    const Case& c = GetParam();
    const TsiMapEntry entry = c.make();
    EXPECT_EQ(entry.getTSIidx(), c.tsiIdx);
    EXPECT_EQ(entry.getPIDidx(), c.pidIdx);
    EXPECT_EQ(entry.isEnabled(), c.enabled);
    EXPECT_EQ(serializedWords(entry), std::vector<uint32_t>{c.word});
}

// Loading decodes bits 12..0 and keeps the entry's position; a loaded PID
// index of 0 stays, although no setter accepts it.
INSTANTIATE_TEST_SUITE_P(
    Entries, TsiMapEntryWordTest,
    ::testing::Values(Case{"Default", [] { return TsiMapEntry(); }, 255, 4095, false, 0x00000FFF},
                      Case{"PositionOnly", [] { return TsiMapEntry(0); }, 0, 4095, false, 0x00000FFF},
                      Case{"Mapped", [] { return TsiMapEntry(3, 100); }, 3, 100, true, 100 | EnabledBit},
                      Case{"Limits", [] { return TsiMapEntry(255, 1); }, 255, 1, true, 1 | EnabledBit},
                      Case{"LoadedAllOnes", [] { return loadedWith(TsiMapEntry(7), {0xFFFFFFFF}); }, 7, 4095, true,
                           0x00001FFF},
                      Case{"LoadedZero", [] { return loadedWith(TsiMapEntry(7), {0}); }, 7, 0, false, 0}),
    caseName);

using RefusalCase = Orv::Testing::RefusalCase<TsiMapEntry>;

class TsiMapEntryRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(TsiMapEntryRefusalTest, RaisesItsMessageAndChangesNothing)
{
    TsiMapEntry entry(7, 12);
    // Serialized up front so that the entry already holds its word before the refused call.
    entry.serialize();
    expectRefusedWithoutChange(entry, GetParam(), Source);
}

// TSI indexes end at 255 and settable PID indexes run from 1 to 4095, so 256, 0 and 4096 are the
// nearest values refused. The Create rows ignore the entry passed in and build their own. With
// both arguments wrong, as in TsiMapEntry(256, 0), the message names the TSI index, which fixes
// the order of the checks.
INSTANTIATE_TEST_SUITE_P(
    Ranges, TsiMapEntryRefusalTest,
    ::testing::Values(RefusalCase{"SetTsiIdx", [](TsiMapEntry& e) { e.setTSIidx(256); },
                                  "Cannot set TSIidx - invalid TSIidx given (256)"},
                      RefusalCase{"SetPidIdxZero", [](TsiMapEntry& e) { e.setPIDidx(0); },
                                  "Cannot set PIDidx - invalid PIDidx given (0)"},
                      RefusalCase{"SetPidIdxTooLarge", [](TsiMapEntry& e) { e.setPIDidx(4096); },
                                  "Cannot set PIDidx - invalid PIDidx given (4096)"},
                      RefusalCase{"CreateTsiIdx", [](TsiMapEntry&) { TsiMapEntry(256); },
                                  "Cannot create TsiMapEntry - invalid TSIidx (256)"},
                      RefusalCase{"CreateTsiIdxBeforePidIdx", [](TsiMapEntry&) { TsiMapEntry(256, 0); },
                                  "Cannot create TsiMapEntry - invalid TSIidx (256)"},
                      RefusalCase{"CreatePidIdxZero", [](TsiMapEntry&) { TsiMapEntry(0, 0); },
                                  "Cannot create TsiMapEntry - invalid PIDidx (0)"},
                      RefusalCase{"CreatePidIdxTooLarge", [](TsiMapEntry&) { TsiMapEntry(0, 4096); },
                                  "Cannot create TsiMapEntry - invalid PIDidx (4096)"}),
    caseName);

TEST(TsiMapEntryTest, IndexSettersAcceptTheirLimitsAndLeaveEnabledAlone)
{
    TsiMapEntry entry;
    entry.setPIDidx(4095);
    entry.setPIDidx(1);
    entry.setTSIidx(0);
    EXPECT_FALSE(entry.isEnabled());
    entry.setEnabled(true);
    // The two-argument constructor enables its entry, so the two are equal only once setEnabled
    // has been called.
    EXPECT_TRUE(entry == TsiMapEntry(0, 1));
}

TEST(TsiMapEntryTest, EqualityComparesEveryField)
{
    EXPECT_TRUE(TsiMapEntry() == TsiMapEntry());
    TsiMapEntry enabled;
    enabled.setEnabled(true);
    EXPECT_FALSE(enabled == TsiMapEntry());
    // Both entries have the same word, as the position is not in it, so equality has to look at
    // the TSI index too.
    EXPECT_FALSE(TsiMapEntry(1, 12) == TsiMapEntry(2, 12));
    EXPECT_FALSE(TsiMapEntry(1, 12) == TsiMapEntry(1, 13));
}

}  // namespace
