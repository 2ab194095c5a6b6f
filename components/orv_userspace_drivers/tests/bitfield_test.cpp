/*
 * Checks how a BitField, given a low bit position and a width, puts a value into a 32-bit word and
 * takes it out again. Table rows run through one parameterized test that goes both ways, and a
 * separate test looks at single-bit flags.
 */
#include "orv/userspace_drivers/drivers_misc/bitfield.h"

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "orv/testsupport/case_name.h"

namespace {

using Orv::Drivers::Misc::BitField;
using Orv::Testing::caseName;

struct FieldCase {
    const char* name;
    BitField field;
    uint32_t value;
    uint32_t placed;  // the value in its place, bits above the width dropped
    uint32_t maxValue;
};

class BitFieldTest : public ::testing::TestWithParam<FieldCase> {};

TEST_P(BitFieldTest, PlacesWithinItsBitsAndExtractsThemAgain)
{
    const FieldCase& c = GetParam();
    EXPECT_EQ(c.field.place(c.value), c.placed);
    EXPECT_EQ(c.field.maxValue(), c.maxValue);
    EXPECT_EQ(c.field.extract(c.placed), c.value & c.maxValue);
    // The bits around the field do not leak into it.
    EXPECT_EQ(c.field.extract(c.placed | ~c.field.place(UINT32_MAX)), c.value & c.maxValue);
}

// TooWideValueIsCut places 0x1FF in eight bits: bit 8 is dropped rather than spilling into bit 24,
// which leaves 0x00FF0000.
INSTANTIATE_TEST_SUITE_P(Fields, BitFieldTest,
                         ::testing::Values(FieldCase{"WholeWord", BitField(0, 32), 0xC0A80102, 0xC0A80102, 0xFFFFFFFF},
                                           FieldCase{"LowBits", BitField(0, 13), 8191, 0x1FFF, 0x1FFF},
                                           FieldCase{"MiddleBits", BitField(13, 8), 0xAB, 0xABU << 13, 0xFF},
                                           FieldCase{"TopByte", BitField(24, 8), 0xFF, 0xFF000000, 0xFF},
                                           FieldCase{"FlagBit", BitField(24, 1), 1, 1U << 24, 1},
                                           FieldCase{"TooWideValueIsCut", BitField(16, 8), 0x1FF, 0xFFU << 16, 0xFF},
                                           FieldCase{"TopBitFlag", BitField(31, 1), 3, 0x80000000, 1}),
                         caseName);

TEST(BitFieldFlagTest, IsSetOnlyByItsOwnBit)
{
    constexpr BitField flag(13, 1);
    EXPECT_TRUE(flag.isSet(1U << 13));
    EXPECT_FALSE(flag.isSet(~(1U << 13)));
}

}  // namespace
