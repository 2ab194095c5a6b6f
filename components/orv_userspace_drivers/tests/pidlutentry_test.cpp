/*
 * Checks PidLutEntry, a two-word table entry that carries a TSIIDX, a PID, a PIDIDX, a FILTIDX and
 * two route flags. Stored words are loaded, compared field by field and serialized again;
 * constructors and setters are tried at and past their ranges, and a refused call must leave
 * fields and words alone. The last test separates equality, which looks at all fields, from
 * ordering, which looks at two.
 */
#include "orv/userspace_drivers/drivers/vek/ts/pidlutentry.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "orv/drivers/driver_errors.h"
#include "orv/testsupport/case_name.h"
#include "orv/testsupport/error_text.h"

namespace {

using Orv::Drivers::Vek::PidLutEntry;
using Orv::Drivers::Vek::VekDriverError;
using Orv::Testing::caseName;
using Orv::Testing::errorText;
using ::testing::ThrowsMessage;

const char* const Source = "components/orv_userspace_drivers/src/drivers/vek/ts/pidlutentry.cpp";
// Two nested prefixes: the text of the general driver error, then that of the VEK one. The case's
// own message follows directly.
const std::string Prefix = "Driver (user space) error: VEK Driver (user space) error: ";

// Both route bits belong to word 1, between the PIDIDX in bits 11..0 and the unused bits 23..14.
constexpr uint32_t OutRouteBit = 1U << 12;
constexpr uint32_t CpuRouteBit = 1U << 13;

struct Fields {
    uint32_t tsiIdx;
    uint32_t pid;
    uint32_t pidIdx;
    uint32_t filtTabIdx;
    // The CPU flag comes before the output flag here, but the constructors take them the other way
    // round: PidLutEntry(1, 256, 12, false, true) gives cpuRoute true and outRoute false. Swapping
    // them in a new case compiles without complaint.
    bool cpuRoute;
    bool outRoute;
};

// Uses EXPECT, so one run reports each field that differs, not just the first.
void expectFields(const PidLutEntry& entry, const Fields& f)
{
    EXPECT_EQ(entry.getTsiIdx(), f.tsiIdx);
    EXPECT_EQ(entry.getPid(), f.pid);
    EXPECT_EQ(entry.getPidIdx(), f.pidIdx);
    EXPECT_EQ(entry.getFiltTabIdx(), f.filtTabIdx);
    EXPECT_EQ(entry.getCpuRoute(), f.cpuRoute);
    EXPECT_EQ(entry.getOutRoute(), f.outRoute);
}

// Works on a copy, because serialize updates the entry it is called on; the caller's entry may be
// const and keeps its own stored words.
std::vector<uint32_t> serialized(PidLutEntry entry)
{
    entry.serialize();
    return entry.getSerializedData();
}

// Words as a table holds them, their fields, and the words that those fields
// serialize to (bits 31..21 of word 0 and 23..14 of word 1 are no field).
struct LayoutCase {
    const char* name;
    std::vector<uint32_t> stored;
    Fields fields;
    // Differs from the stored words only in UnusedBitsIgnored, where the bits outside the fields
    // are dropped.
    std::vector<uint32_t> serialized;
};

class PidLutEntryLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(PidLutEntryLayoutTest, DecodesTheWordsAndSerializesTheFields)
{
    const LayoutCase& c = GetParam();
    PidLutEntry entry;
    entry.setSerializedData(c.stored);
    expectFields(entry, c.fields);
    EXPECT_EQ(serialized(entry), c.serialized);
}

INSTANTIATE_TEST_SUITE_P(
    Words, PidLutEntryLayoutTest,
    ::testing::Values(
        LayoutCase{"Cleared", {0x001FFFFF, 0xFF000FFF}, {255, 8191, 4095, 255, false, false}, {0x001FFFFF, 0xFF000FFF}},
        LayoutCase{"CpuRouteOnly",
                   {256 | 1U << 13, 12 | 0xFFU << 24 | CpuRouteBit},
                   {1, 256, 12, 255, true, false},
                   {256 | 1U << 13, 12 | 0xFFU << 24 | CpuRouteBit}},
        LayoutCase{"OutRouteOnly", {0, 1 | OutRouteBit}, {0, 0, 1, 0, false, true}, {0, 1 | OutRouteBit}},
        LayoutCase{"BothRoutes",
                   {0x001FFFFF, 0xFF000FFF | CpuRouteBit | OutRouteBit},
                   {255, 8191, 4095, 255, true, true},
                   {0x001FFFFF, 0xFF000FFF | CpuRouteBit | OutRouteBit}},
        LayoutCase{"FieldsApart",
                   {0x1234 | 0xABU << 13, 0x5A000ABC},
                   {0xAB, 0x1234, 0xABC, 0x5A, false, false},
                   {0x1234 | 0xABU << 13, 0x5A000ABC}},
        // A PIDIDX of 0 from the table stays, although the setter refuses it.
        LayoutCase{"UnusedBitsIgnored", {0xFFE00000, 0x00FFC000}, {0, 0, 0, 0, false, false}, {0, 0}}),
    caseName);

TEST(PidLutEntryTest, DefaultEntryIsClearedAndNotInUse)
{
    const PidLutEntry entry;
    // Cleared means that the numeric fields are at their largest values, not zero, and that both
    // routes are off.
    expectFields(entry, {255, 8191, 4095, 255, false, false});
    EXPECT_EQ(serialized(entry), (std::vector<uint32_t>{0x001FFFFF, 0xFF000FFF}));
}

TEST(PidLutEntryTest, ConstructorsSetEveryField)
{
    // The form without a FILTIDX leaves that field at 255.
    expectFields(PidLutEntry(1, 256, 12, false, true), {1, 256, 12, 255, true, false});
    expectFields(PidLutEntry(0, 8191, 4095, 0, true, false), {0, 8191, 4095, 0, false, true});
}

struct RefusalCase {
    const char* name;
    std::function<void(PidLutEntry&)> act;
    const char* message;
};

class PidLutEntryRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(PidLutEntryRefusalTest, RaisesItsMessageAndChangesNothing)
{
    const RefusalCase& c = GetParam();
    // The fifth argument is the output route, so this entry reads back as cpuRoute false and
    // outRoute true below.
    PidLutEntry entry(3, 100, 7, 9, true, false);
    const std::vector<uint32_t> before = serialized(entry);

    // The Create cases ignore the entry and build a temporary instead; for them the two checks
    // that follow hold trivially.
    EXPECT_THAT([&] { c.act(entry); }, ThrowsMessage<VekDriverError>(errorText(Prefix + c.message, Source)));
    expectFields(entry, {3, 100, 7, 9, false, true});
    EXPECT_EQ(serialized(entry), before);
}

// The values lie just outside the ranges: 0..255 for TSIIDX and FILTIDX, 0..8191 for PID and
// 1..4095 for PIDIDX. From CreateTsiIdxFirst to CreateFiltTabIdxLast, each case makes one more
// argument valid and leaves the later ones wrong, so the message shows which test came first.
INSTANTIATE_TEST_SUITE_P(
    Ranges, PidLutEntryRefusalTest,
    ::testing::Values(RefusalCase{"TsiIdx", [](PidLutEntry& e) { e.setTsiIdx(256); },
                                  "PidLutEntry created/modified with invalid TSIIDX (256)"},
                      RefusalCase{"Pid", [](PidLutEntry& e) { e.setPid(8192); },
                                  "PidLutEntry created/modified with invalid PID (8192)"},
                      RefusalCase{"PidIdxZero", [](PidLutEntry& e) { e.setPidIdx(0); },
                                  "PidLutEntry created/modified with invalid PIDIDX (0)"},
                      RefusalCase{"PidIdxTooLarge", [](PidLutEntry& e) { e.setPidIdx(4096); },
                                  "PidLutEntry created/modified with invalid PIDIDX (4096)"},
                      RefusalCase{"FiltTabIdx", [](PidLutEntry& e) { e.setFiltTabIdx(256); },
                                  "PidLutEntry created/modified with invalid FiltTabIDX (256)"},
                      // Constructors check in the order TSIIDX, PID, PIDIDX, FILTIDX.
                      RefusalCase{"CreateTsiIdxFirst", [](PidLutEntry&) { PidLutEntry(256, 8192, 0, 256, true, true); },
                                  "PidLutEntry created/modified with invalid TSIIDX (256)"},
                      RefusalCase{"CreatePidSecond", [](PidLutEntry&) { PidLutEntry(0, 8192, 0, 256, true, true); },
                                  "PidLutEntry created/modified with invalid PID (8192)"},
                      RefusalCase{"CreatePidIdxThird", [](PidLutEntry&) { PidLutEntry(0, 0, 0, 256, true, true); },
                                  "PidLutEntry created/modified with invalid PIDIDX (0)"},
                      RefusalCase{"CreateFiltTabIdxLast", [](PidLutEntry&) { PidLutEntry(0, 0, 1, 256, true, true); },
                                  "PidLutEntry created/modified with invalid FiltTabIDX (256)"},
                      RefusalCase{"CreateWithoutFiltTabIdx", [](PidLutEntry&) { PidLutEntry(0, 0, 4096, true, true); },
                                  "PidLutEntry created/modified with invalid PIDIDX (4096)"}),
    caseName);

TEST(PidLutEntryTest, PidIdxLimitsAreAccepted)
{
    PidLutEntry entry;
    // The range starts at 1, as 0 is refused by the setter.
    entry.setPidIdx(1);
    EXPECT_EQ(entry.getPidIdx(), 1U);
    entry.setPidIdx(4095);
    EXPECT_EQ(entry.getPidIdx(), 4095U);
}

TEST(PidLutEntryTest, SettersChangeOnlyTheirOwnField)
{
    PidLutEntry entry;
    entry.setCpuRoute(true);
    expectFields(entry, {255, 8191, 4095, 255, true, false});
    entry.setPid(0);
    expectFields(entry, {255, 0, 4095, 255, true, false});
}

TEST(PidLutEntryTest, EqualityLooksAtEveryFieldAndOrderAtTsiIdxAndPid)
{
    const PidLutEntry base(1, 100, 5, 7, false, true);
    // Each entry differs from base in one field: PIDIDX, FILTIDX, output route, CPU route. They
    // are unequal to base, yet neither side is less, so a container sorted by operator< would
    // treat them as the same key.
    const std::vector<PidLutEntry> differentElsewhere = {
        PidLutEntry(1, 100, 6, 7, false, true), PidLutEntry(1, 100, 5, 8, false, true),
        PidLutEntry(1, 100, 5, 7, true, true), PidLutEntry(1, 100, 5, 7, false, false)};
    for (const PidLutEntry& other : differentElsewhere) {
        EXPECT_FALSE(base == other);
        EXPECT_FALSE(base < other);
        EXPECT_FALSE(other < base);
    }
    EXPECT_TRUE(base == PidLutEntry(1, 100, 5, 7, false, true));

    // Its PID of 0 is below those of base and higherPid, so it can sort after them only if the
    // TSIIDX is compared first; the PID decides between equal inputs.
    const PidLutEntry laterInput(2, 0, 1, false, false);
    const PidLutEntry higherPid(1, 101, 1, false, false);
    EXPECT_TRUE(base < laterInput);
    EXPECT_TRUE(higherPid < laterInput);
    EXPECT_TRUE(base < higherPid);
    EXPECT_TRUE(laterInput > base);
    EXPECT_TRUE(base <= higherPid);
    EXPECT_FALSE(base >= higherPid);
}

}  // namespace
