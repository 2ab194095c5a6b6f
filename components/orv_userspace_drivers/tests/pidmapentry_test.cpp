/*
 * Checks PidMapEntry, a two-word table entry with a TSOidx, a remap PID, a remap flag, an enabled
 * flag and the index of a next entry; its own PID index is kept beside the words. Cases load words
 * or call constructors and compare fields and words, then try values just outside and just inside
 * the setters' ranges. The entry's own index and its next index depend on each other, so the order
 * of setter calls can matter. Equality is tested by changing one field at a time.
 */
#include "orv/userspace_drivers/drivers/vek/ts/pidmapentry.h"

#include <cstdint>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "entry_test_helpers.h"

#include "orv/testsupport/case_name.h"

namespace {

using Orv::Drivers::Vek::PidMapEntry;
using Orv::Testing::caseName;
using Orv::Testing::expectRefusedWithoutChange;
using Orv::Testing::serializedWords;

const char* const Source = "components/orv_userspace_drivers/src/drivers/vek/ts/pidmapentry.cpp";

// Both flags sit in word 0, above the TSOidx in bits 7..0 and the remap PID in bits 20..8.
constexpr uint32_t RemapBit = 1U << 21;
constexpr uint32_t EnabledBit = 1U << 22;

struct Fields {
    // Not part of the serialized words, so a wrong value here shows only through the getter.
    uint32_t pidIdx;
    uint32_t nextPidIdx;
    uint32_t tsoIdx;
    bool remap;
    uint32_t remapPid;
    bool enabled;
};

void expectFields(const PidMapEntry& entry, const Fields& f)
{
    EXPECT_EQ(entry.getPIDidx(), f.pidIdx);
    EXPECT_EQ(entry.getNextPIDidx(), f.nextPidIdx);
    EXPECT_EQ(entry.getTSOidx(), f.tsoIdx);
    EXPECT_EQ(entry.isRemap(), f.remap);
    EXPECT_EQ(entry.getRemapPID(), f.remapPid);
    EXPECT_EQ(entry.isEnabled(), f.enabled);
}

// Words as the table holds them, their fields, and the words those fields
// serialize to (bits 31..23 of word 0 and 31..12 of word 1 are no field).
// Loading always leaves the PID index 4095: the words do not hold it.
struct LayoutCase {
    const char* name;
    std::vector<uint32_t> stored;
    Fields fields;
    std::vector<uint32_t> serialized;
};

class PidMapEntryLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(PidMapEntryLayoutTest, DecodesTheWordsAndSerializesTheFields)
{
    const LayoutCase& c = GetParam();
    // Starts at index 12, so the expected 4095 must come from the load and not from the
    // constructor's default.
    PidMapEntry entry(12);
    entry.setSerializedData(c.stored);
    expectFields(entry, c.fields);
    EXPECT_EQ(serializedWords(entry), c.serialized);
}

// In Remapped, 7 | 100 << 8 is 0x6407, and bits 21 and 22 make it 0x606407: TSOidx 7, remap PID
// 100, both flags set. AllOnes keeps the low 23 bits of word 0 and the low 12 of word 1. NextEntry
// loads 0xFFFFF00C and keeps 12.
INSTANTIATE_TEST_SUITE_P(
    Words, PidMapEntryLayoutTest,
    ::testing::Values(
        LayoutCase{"Cleared", {0x001FFFFF, 0}, {4095, 0, 255, false, 8191, false}, {0x001FFFFF, 0}},
        LayoutCase{"Zero", {0, 0}, {4095, 0, 0, false, 0, false}, {0, 0}},
        LayoutCase{"Remapped",
                   {7 | 100U << 8 | RemapBit | EnabledBit, 0},
                   {4095, 0, 7, true, 100, true},
                   {7 | 100U << 8 | RemapBit | EnabledBit, 0}},
        LayoutCase{"NextEntry", {2 | EnabledBit, 0xFFFFF000 | 12}, {4095, 12, 2, false, 0, true}, {2 | EnabledBit, 12}},
        // The two PID indexes come out equal, which no setter allows; loading
        // raises nothing.
        LayoutCase{"AllOnes", {0xFFFFFFFF, 0xFFFFFFFF}, {4095, 4095, 255, true, 8191, true}, {0x007FFFFF, 0x00000FFF}}),
    caseName);

struct ConstructionCase {
    const char* name;
    // Runs inside the test body, so an unexpected exception fails that one case and not the set-up
    // of the whole list.
    std::function<PidMapEntry()> make;
    Fields fields;
    std::vector<uint32_t> serialized;
};

class PidMapEntryConstructionTest : public ::testing::TestWithParam<ConstructionCase> {};

TEST_P(PidMapEntryConstructionTest, GivesTheFieldsAndWords)
{
    const ConstructionCase& c = GetParam();
    const PidMapEntry entry = c.make();
    expectFields(entry, c.fields);
    EXPECT_EQ(serializedWords(entry), c.serialized);
}

// The number of arguments decides the state. With none or one, the entry is disabled, with TSOidx
// 255 and remap PID 8191. A second argument enables it and sets the remap PID to 0; a third stores
// that PID and turns remapping on. In Limits, the fields fill bits 22..0, hence 0x007FFFFF.
INSTANTIATE_TEST_SUITE_P(
    Constructors, PidMapEntryConstructionTest,
    ::testing::Values(
        ConstructionCase{"Default", [] { return PidMapEntry(); }, {4095, 0, 255, false, 8191, false}, {0x001FFFFF, 0}},
        ConstructionCase{
            "PidIdxOnly", [] { return PidMapEntry(12); }, {12, 0, 255, false, 8191, false}, {0x001FFFFF, 0}},
        ConstructionCase{"Routed", [] { return PidMapEntry(5, 3); }, {5, 0, 3, false, 0, true}, {3 | EnabledBit, 0}},
        ConstructionCase{"Remapped",
                         [] { return PidMapEntry(1, 7, 100); },
                         {1, 0, 7, true, 100, true},
                         {7 | 100U << 8 | RemapBit | EnabledBit, 0}},
        ConstructionCase{
            "Limits", [] { return PidMapEntry(4095, 255, 8191); }, {4095, 0, 255, true, 8191, true}, {0x007FFFFF, 0}}),
    caseName);

using RefusalCase = Orv::Testing::RefusalCase<PidMapEntry>;

class PidMapEntryRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

// Tried on an entry at PID index 12 whose next entry is 7, routed and not
// remapped, so a refused setRemapPID shows whether it touched the flag.
TEST_P(PidMapEntryRefusalTest, RaisesItsMessageAndChangesNothing)
{
    PidMapEntry entry(12, 2);
    // A next index of 7 is what makes the later setPIDidx(7) a refusal, although 7 is within the
    // range.
    entry.setNextPIDidx(7);
    // The stored words must match the fields before the refused call, or a later comparison of
    // them would say nothing.
    entry.serialize();
    expectRefusedWithoutChange(entry, GetParam(), Source);
}

// An entry may not name itself as its next one, and both setters enforce this. Going from index 12
// with next 7 to index 7 with next 12 therefore fails in either order unless the next index is
// first set to 0. The constructors test PIDidx, then TSOidx, then the PID: (0, 256, 9000) reports
// 0 and (1, 256, 9000) reports 256.
INSTANTIATE_TEST_SUITE_P(
    Ranges, PidMapEntryRefusalTest,
    ::testing::Values(
        RefusalCase{"SetPidIdxZero", [](PidMapEntry& e) { e.setPIDidx(0); }, "Cannot set PIDix - invalid PIDidx (0)"},
        RefusalCase{"SetPidIdxTooLarge", [](PidMapEntry& e) { e.setPIDidx(4096); },
                    "Cannot set PIDix - invalid PIDidx (4096)"},
        RefusalCase{"SetPidIdxEqualToNext", [](PidMapEntry& e) { e.setPIDidx(7); },
                    "Cannot set PIDix - invalid PIDidx (7)"},
        RefusalCase{"SetNextEqualToOwn", [](PidMapEntry& e) { e.setNextPIDidx(12); },
                    "Cannot set NEXT PIDIX - invalid NEXT_PIDidx value (12)"},
        RefusalCase{"SetNextTooLarge", [](PidMapEntry& e) { e.setNextPIDidx(4096); },
                    "Cannot set NEXT PIDIX - invalid NEXT_PIDidx value (4096)"},
        RefusalCase{"SetTsoIdx", [](PidMapEntry& e) { e.setTSOidx(256); }, "Cannot set TSOidx - invalid TSOidx (256)"},
        RefusalCase{"SetRemapPid", [](PidMapEntry& e) { e.setRemapPID(8192); },
                    "Cannot set remap PID value - invalid PID value (8192)"},
        RefusalCase{"CreatePidIdxZero", [](PidMapEntry&) { PidMapEntry(0); },
                    "Cannot create PidMapEntry - invalid PIDidx (0)"},
        RefusalCase{"CreatePidIdxTooLarge", [](PidMapEntry&) { PidMapEntry(4096); },
                    "Cannot create PidMapEntry - invalid PIDidx (4096)"},
        RefusalCase{"CreateTsoIdx", [](PidMapEntry&) { PidMapEntry(1, 256); },
                    "Cannot create PidMapEntry - invalid TSOidx (256)"},
        RefusalCase{"CreatePidIdxFirst", [](PidMapEntry&) { PidMapEntry(0, 256, 9000); },
                    "Cannot create PidMapEntry - invalid PIDidx (0)"},
        RefusalCase{"CreateTsoIdxBeforeRemapPid", [](PidMapEntry&) { PidMapEntry(1, 256, 9000); },
                    "Cannot create PidMapEntry - invalid TSOidx (256)"},
        RefusalCase{"CreateRemapPid", [](PidMapEntry&) { PidMapEntry(1, 255, 8192); },
                    "Cannot create PidMapEntry - invalid PID value (8192)"}),
    caseName);

// The values just inside the ranges, each on the entry of the refusal cases.
struct AcceptanceCase {
    const char* name;
    std::function<void(PidMapEntry&)> act;
    // The full state expected after the call, so a side effect on another field fails the case.
    Fields fields;
};

class PidMapEntryAcceptanceTest : public ::testing::TestWithParam<AcceptanceCase> {};

TEST_P(PidMapEntryAcceptanceTest, StoresTheValueAndNothingElse)
{
    const AcceptanceCase& c = GetParam();
    PidMapEntry entry(12, 2);
    entry.setNextPIDidx(7);
    c.act(entry);
    expectFields(entry, c.fields);
}

// The next index may be 0, for no next entry, while the entry's own index starts at 1.
// RemapPidSetsRemap is the case that changes two fields: setRemapPID also turns the flag on, even
// from an entry that was not remapped. RemapOff finds the flag already off and must change
// nothing.
INSTANTIATE_TEST_SUITE_P(
    Ranges, PidMapEntryAcceptanceTest,
    ::testing::Values(
        AcceptanceCase{"PidIdxMax", [](PidMapEntry& e) { e.setPIDidx(4095); }, {4095, 7, 2, false, 0, true}},
        AcceptanceCase{"PidIdxMin", [](PidMapEntry& e) { e.setPIDidx(1); }, {1, 7, 2, false, 0, true}},
        AcceptanceCase{"NoNextEntry", [](PidMapEntry& e) { e.setNextPIDidx(0); }, {12, 0, 2, false, 0, true}},
        AcceptanceCase{"NextMax", [](PidMapEntry& e) { e.setNextPIDidx(4095); }, {12, 4095, 2, false, 0, true}},
        AcceptanceCase{"TsoIdxMax", [](PidMapEntry& e) { e.setTSOidx(255); }, {12, 7, 255, false, 0, true}},
        AcceptanceCase{"RemapPidSetsRemap", [](PidMapEntry& e) { e.setRemapPID(8191); }, {12, 7, 2, true, 8191, true}},
        AcceptanceCase{"RemapOff", [](PidMapEntry& e) { e.setRemap(false); }, {12, 7, 2, false, 0, true}},
        AcceptanceCase{"Disabled", [](PidMapEntry& e) { e.setEnabled(false); }, {12, 7, 2, false, 0, false}}),
    caseName);

TEST(PidMapEntryTest, LoadingForgetsThePidIdx)
{
    // A caller that loads words has to set the PID index again afterwards; here 12 is lost.
    PidMapEntry entry(12);
    entry.setSerializedData({0, 0});
    EXPECT_EQ(entry.getPIDidx(), 4095U);
}

struct InequalityCase {
    const char* name;
    // Has to leave the entry different from a default one in a single field; otherwise the test
    // could pass although equality ignores the field named.
    std::function<void(PidMapEntry&)> change;
};

class PidMapEntryEqualityTest : public ::testing::TestWithParam<InequalityCase> {};

TEST_P(PidMapEntryEqualityTest, AnyOneFieldMakesEntriesUnequal)
{
    PidMapEntry changed;
    // Without equal entries at the start, the inequality below would prove nothing about the
    // change.
    ASSERT_TRUE(changed == PidMapEntry());
    GetParam().change(changed);
    EXPECT_FALSE(changed == PidMapEntry());
}

INSTANTIATE_TEST_SUITE_P(Fields, PidMapEntryEqualityTest,
                         ::testing::Values(InequalityCase{"PidIdx", [](PidMapEntry& e) { e.setPIDidx(1); }},
                                           InequalityCase{"NextPidIdx", [](PidMapEntry& e) { e.setNextPIDidx(1); }},
                                           InequalityCase{"TsoIdx", [](PidMapEntry& e) { e.setTSOidx(0); }},
                                           InequalityCase{"Remap", [](PidMapEntry& e) { e.setRemap(true); }},
                                           InequalityCase{"RemapPid",
                                                          [](PidMapEntry& e) {
                                                              // Storing the PID switches remapping on, so the flag
                                                              // is cleared afterwards. That leaves the remap PID,
                                                              // now 0 instead of 8191, as the only difference; in
                                                              // the reverse order the flag would differ as well.
                                                              e.setRemapPID(0);
                                                              e.setRemap(false);
                                                          }},
                                           InequalityCase{"Enabled", [](PidMapEntry& e) { e.setEnabled(true); }}),
                         caseName);

}  // namespace
