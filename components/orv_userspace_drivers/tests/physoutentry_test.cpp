/*
 * Checks PhysOutEntry, whose single word holds the PHYOidx in bits 4..0 and the enabled flag in
 * bit 8; the TSOidx is the entry's position and is not part of the word. Entries are built by
 * constructor or by loading a word and compared field by field and as a word. Refused calls must
 * leave an entry unchanged, and the remaining tests cover the setters' limits and equality.
 */
#include "orv/userspace_drivers/drivers/vek/ts/physoutentry.h"

#include <cstdint>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "entry_test_helpers.h"

#include "orv/testsupport/case_name.h"

namespace {

using Orv::Drivers::Vek::PhysOutEntry;
using Orv::Testing::caseName;
using Orv::Testing::expectRefusedWithoutChange;
using Orv::Testing::loadedWith;
using Orv::Testing::serializedWords;

const char* const Source = "components/orv_userspace_drivers/src/drivers/vek/ts/physoutentry.cpp";

// Combined with the index by OR: PHYOidx 3 on an enabled entry gives 0x103.
constexpr uint32_t EnabledBit = 1U << 8;

struct Case {
    const char* name;
    std::function<PhysOutEntry()> make;
    uint32_t tsoIdx;
    uint32_t phyOidx;
    bool enabled;
    uint32_t word;
};

class PhysOutEntryWordTest : public ::testing::TestWithParam<Case> {};

// Loading 0xFFFFFFFF keeps 0x1F and bit 8, so the word comes back as 0x11F. The PHYOidx is then
// 31, above the setter's limit of 23; a default entry starts with the same 31, but disabled.
TEST_P(PhysOutEntryWordTest, GivesTheFieldsAndWord)
{
    const Case& c = GetParam();
    const PhysOutEntry entry = c.make();
    EXPECT_EQ(entry.getTSOidx(), c.tsoIdx);
    EXPECT_EQ(entry.getPHYOidx(), c.phyOidx);
    EXPECT_EQ(entry.isEnabled(), c.enabled);
    EXPECT_EQ(serializedWords(entry), std::vector<uint32_t>{c.word});
}

// Loading decodes bits 4..0 and 8 and keeps the entry's position; a loaded
// physical output index may be one that no setter accepts.
INSTANTIATE_TEST_SUITE_P(
    Entries, PhysOutEntryWordTest,
    ::testing::Values(Case{"Default", [] { return PhysOutEntry(); }, 255, 31, false, 0x0000001F},
                      Case{"PositionOnly", [] { return PhysOutEntry(4); }, 4, 31, false, 0x0000001F},
                      Case{"Mapped", [] { return PhysOutEntry(4, 3); }, 4, 3, true, 3 | EnabledBit},
                      Case{"Limits", [] { return PhysOutEntry(0, 23); }, 0, 23, true, 23 | EnabledBit},
                      Case{"LoadedAllOnes", [] { return loadedWith(PhysOutEntry(9), {0xFFFFFFFF}); }, 9, 31, true,
                           0x0000011F},
                      Case{"LoadedZero", [] { return loadedWith(PhysOutEntry(9), {0}); }, 9, 0, false, 0}),
    caseName);

using RefusalCase = Orv::Testing::RefusalCase<PhysOutEntry>;

class PhysOutEntryRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(PhysOutEntryRefusalTest, RaisesItsMessageAndChangesNothing)
{
    // The two-argument constructor also enables the entry, so a refusal that cleared the flag
    // would be noticed.
    PhysOutEntry entry(4, 3);
    entry.serialize();
    expectRefusedWithoutChange(entry, GetParam(), Source);
}

// The constructor tests the TSOidx first: (256, 24) reports 256, and 24 is reported only with a
// valid TSOidx such as 255. The setters raise the same text as the constructor, including the word
// create.
INSTANTIATE_TEST_SUITE_P(Ranges, PhysOutEntryRefusalTest,
                         ::testing::Values(RefusalCase{"SetTsoIdx", [](PhysOutEntry& e) { e.setTSOidx(256); },
                                                       "Cannot create PhysOutEntry - invalid TSOidx (256)"},
                                           RefusalCase{"SetPhyOidx", [](PhysOutEntry& e) { e.setPHYOidx(24); },
                                                       "Cannot create PhysOutEntry - invalid PHYOidx (24)"},
                                           RefusalCase{"CreateTsoIdx", [](PhysOutEntry&) { PhysOutEntry(256); },
                                                       "Cannot create PhysOutEntry - invalid TSOidx (256)"},
                                           RefusalCase{"CreateTsoIdxBeforePhyOidx",
                                                       [](PhysOutEntry&) { PhysOutEntry(256, 24); },
                                                       "Cannot create PhysOutEntry - invalid TSOidx (256)"},
                                           RefusalCase{"CreatePhyOidx", [](PhysOutEntry&) { PhysOutEntry(255, 24); },
                                                       "Cannot create PhysOutEntry - invalid PHYOidx (24)"}),
                         caseName);

TEST(PhysOutEntryTest, IndexSettersAcceptTheirLimitsAndLeaveEnabledAlone)
{
    // A default entry is disabled and stays so while its indexes are set. PhysOutEntry(0, 23) is
    // enabled from the start, so the two become equal only after setEnabled(true).
    PhysOutEntry entry;
    entry.setPHYOidx(23);
    entry.setTSOidx(0);
    EXPECT_FALSE(entry.isEnabled());
    entry.setEnabled(true);
    EXPECT_TRUE(entry == PhysOutEntry(0, 23));
}

TEST(PhysOutEntryTest, EqualityComparesEveryField)
{
    EXPECT_TRUE(PhysOutEntry() == PhysOutEntry());
    // Differs from a default entry in the flag alone, so equality cannot rest on the two indexes.
    PhysOutEntry enabled;
    enabled.setEnabled(true);
    EXPECT_FALSE(enabled == PhysOutEntry());
    EXPECT_FALSE(PhysOutEntry(1, 3) == PhysOutEntry(2, 3));
    EXPECT_FALSE(PhysOutEntry(1, 3) == PhysOutEntry(1, 4));
}

}  // namespace
