/*
 * Checks memory access through a PciIf mapped onto a temporary file that plays the device. Values
 * put into the file with poke must be seen by the reads, and written values must show up through
 * peek, which proves that the mapping is shared. The remaining tests cover the guards in front of
 * an access: the bounds check on byte offset and size, done in 64 bits, and then the alignment
 * check for the access type. A refused access must raise DevMemError with the exact numbers and
 * leave the file as it was.
 */
#include "orv/userspace_drivers/interfaces/lindevmemaccessor.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "orv/drivers/driver_errors.h"
#include "orv/testsupport/case_name.h"
#include "orv/testsupport/error_text.h"
#include "orv/userspace_drivers/interfaces/pci/pciif.h"
#include "orv/userspace_drivers/testsupport/temp_device.h"

namespace {

using Orv::Drivers::DevMemError;
using Orv::Drivers::IMemIf;
using Orv::Drivers::LinDevMemAccessor;
using Orv::Testing::caseName;
using Orv::Testing::errorText;
using Orv::Testing::TempDevice;
using ::testing::ThrowsMessage;

constexpr uint32_t DeviceBytes = 0x4000;
constexpr uint32_t DeviceWords = DeviceBytes / 4;

const char* const AccessorSource = "components/orv_userspace_drivers/src/interfaces/lindevmemaccessor.cpp";

// Both numbers are 64 bits wide, since a 32-bit index times the element size can exceed 2^32.
std::string boundaryMessage(uint64_t byteOffset, uint64_t byteSize)
{
    return "Cannot access device memory. Byte offset " + std::to_string(byteOffset) + " and byte size " +
           std::to_string(byteSize) + " crosses memory segment boundary";
}

// The order of the members matters: they are initialized top to bottom, so the file exists before
// PciIf opens its path, and destroyed in reverse, so the mapping goes before the file.
class MappedDeviceTest : public ::testing::Test {
protected:
    TempDevice m_Device{DeviceBytes};
    Orv::Pci::PciIf m_Pci{m_Device.path(), DeviceBytes, 0};
};

// Indexes count elements of the access width, not bytes: read16(1) starts at byte 2 and read8(3)
// at byte 3. Both find the upper part of 0x11223344, because the low byte is stored first.
TEST_F(MappedDeviceTest, ReadsWhatTheDeviceHoldsInLittleEndianElements)
{
    m_Device.poke(0, 0x11223344);
    m_Device.poke(DeviceWords - 1, 0xCAFEF00D);

    EXPECT_EQ(m_Pci.read32(0), 0x11223344U);
    EXPECT_EQ(m_Pci.read32(DeviceWords - 1), 0xCAFEF00DU);
    EXPECT_EQ(m_Pci.read16(0), 0x3344U);
    EXPECT_EQ(m_Pci.read16(1), 0x1122U);  // byte offset 2: aligned for 16 bits
    EXPECT_EQ(m_Pci.read8(0), 0x44U);
    EXPECT_EQ(m_Pci.read8(3), 0x11U);
    EXPECT_EQ(m_Pci.read8(DeviceBytes - 1), 0xCAU);
}

TEST_F(MappedDeviceTest, VectorReadsListElementsInAscendingIndex)
{
    m_Device.poke(DeviceWords - 2, 0x0A0B0C0D);
    m_Device.poke(DeviceWords - 1, 0x01020304);

    EXPECT_EQ(m_Pci.read32(DeviceWords - 2, 2), (std::vector<uint32_t>{0x0A0B0C0D, 0x01020304}));
    // Half-word 2 * DeviceWords - 3 is the upper half of the second-last word, so this read spans
    // two words: 0x0A0B from the first and 0x0304, the low half, from the last.
    EXPECT_EQ(m_Pci.read16(2 * DeviceWords - 3, 2), (std::vector<uint16_t>{0x0A0B, 0x0304}));
    EXPECT_EQ(m_Pci.read8(DeviceBytes - 4, 4), (std::vector<uint8_t>{0x04, 0x03, 0x02, 0x01}));
    // An empty read exactly at the end is allowed and returns nothing; one element further it is
    // refused, as EmptyVectorPastEnd shows.
    EXPECT_TRUE(m_Pci.read32(DeviceWords, 0).empty());
}

// The index is scaled by the element width: half-word 13 is byte 26, inside word 6, and half-word
// 16 is byte 32, the start of word 8. Narrow writes must leave their neighbours alone, so word 6
// reads 0xBEEF0000 with its low half still zero. In vector writes the first element takes the
// lowest address, giving 0x22221111 and 0x04030201.
TEST_F(MappedDeviceTest, WritesReachTheSharedFile)
{
    m_Pci.write32(5, 0xDEADBEEF);
    m_Pci.write16(13, 0xBEEF);  // upper half of word 6
    m_Pci.write8(28, 0x7F);     // low byte of word 7
    m_Pci.write32(DeviceWords - 2, std::vector<uint32_t>{1, 2});
    m_Pci.write16(16, std::vector<uint16_t>{0x1111, 0x2222});
    m_Pci.write8(36, std::vector<uint8_t>{1, 2, 3, 4});

    EXPECT_EQ(m_Device.peek(5), 0xDEADBEEFU);
    EXPECT_EQ(m_Device.peek(6), 0xBEEF0000U);
    EXPECT_EQ(m_Device.peek(7), 0x0000007FU);
    EXPECT_EQ(m_Device.peek(DeviceWords - 2), 1U);
    EXPECT_EQ(m_Device.peek(DeviceWords - 1), 2U);
    EXPECT_EQ(m_Device.peek(8), 0x22221111U);
    EXPECT_EQ(m_Device.peek(9), 0x04030201U);
}

// The first element would fit in the last word and the second would not. The range is checked as a
// whole, 8 bytes from 0x3FFC against an end of 0x4000, before anything is stored, so the old value
// survives.
TEST_F(MappedDeviceTest, RefusedVectorWriteStoresNoElement)
{
    m_Device.poke(DeviceWords - 1, 0x5A5A5A5A);

    EXPECT_THAT(
        [&] {
            m_Pci.write32(DeviceWords - 1, std::vector<uint32_t>{1, 2});
        },
        ThrowsMessage<DevMemError>(
            errorText("Device memory Error: " + boundaryMessage(DeviceBytes - 4, 8), AccessorSource)));
    EXPECT_EQ(m_Device.peek(DeviceWords - 1), 0x5A5A5A5AU);
}

// One access outside the 0x4000-byte mapping, and the offset and size the
// error must print: the true ones, never values wrapped at 2^32.
struct OutOfBoundsCase {
    const char* name;
    std::function<void(IMemIf&)> access;
    uint64_t byteOffset;
    uint64_t byteSize;
};

// The fixture already derives from ::testing::Test, so the parameter comes from
// WithParamInterface; TestWithParam would bring in Test a second time.
class OutOfBoundsTest : public MappedDeviceTest, public ::testing::WithParamInterface<OutOfBoundsCase> {};

TEST_P(OutOfBoundsTest, RefusesWithTheTrueOffsetAndTouchesNothing)
{
    const OutOfBoundsCase& c = GetParam();
    // Word 0 is marked because a wrapped offset would land there: index 0x40000000 times 4 is
    // 2^32, which is 0 in 32 bits.
    m_Device.poke(0, 0x12345678);

    EXPECT_THAT([&] { c.access(m_Pci); },
                ThrowsMessage<DevMemError>(
                    errorText("Device memory Error: " + boundaryMessage(c.byteOffset, c.byteSize), AccessorSource)));
    EXPECT_EQ(m_Device.peek(0), 0x12345678U);
}

// The expected numbers are the index and count times the element width, kept in 64 bits. Word
// index 0xFFFFFFFF gives 0x3FFFFFFFC, and as many half-words give 0x1FFFFFFFE bytes.
INSTANTIATE_TEST_SUITE_P(
    Bounds, OutOfBoundsTest,
    ::testing::Values(
        OutOfBoundsCase{"WordPastEnd", [](IMemIf& m) { m.read32(DeviceWords); }, DeviceBytes, 4},
        OutOfBoundsCase{"VectorCrossingEnd", [](IMemIf& m) { m.read32(DeviceWords - 1, 2); }, DeviceBytes - 4, 8},
        OutOfBoundsCase{"EmptyVectorPastEnd", [](IMemIf& m) { m.read32(DeviceWords + 1, 0); }, DeviceBytes + 4, 0},
        OutOfBoundsCase{"LastWordBelowTwoToThe32", [](IMemIf& m) { m.read32(0x3FFFFFFF); }, 0xFFFFFFFC, 4},
        OutOfBoundsCase{"WordAtTwoToThe32", [](IMemIf& m) { m.write32(0x40000000, 1); }, 0x100000000, 4},
        OutOfBoundsCase{"LargestWordIndex", [](IMemIf& m) { m.read32(0xFFFFFFFF); }, 0x3FFFFFFFC, 4},
        OutOfBoundsCase{"HalfWordAtTwoToThe32", [](IMemIf& m) { m.write16(0x80000000, 1); }, 0x100000000, 2},
        OutOfBoundsCase{"LargestByteOffset", [](IMemIf& m) { m.write8(0xFFFFFFFF, 1); }, 0xFFFFFFFF, 1},
        // A count this large must be a boundary error, not an allocation failure.
        OutOfBoundsCase{"HugeWordCount", [](IMemIf& m) { m.read32(0, 0xFFFFFFFF); }, 0, 0x3FFFFFFFC},
        OutOfBoundsCase{"HugeCountFromLastWord", [](IMemIf& m) { m.read32(0xFFFFFFFF, 0xFFFFFFFF); }, 0x3FFFFFFFC,
                        0x3FFFFFFFC},
        OutOfBoundsCase{"HugeHalfWordCount", [](IMemIf& m) { m.read16(0, 0xFFFFFFFF); }, 0, 0x1FFFFFFFE},
        OutOfBoundsCase{"HugeByteCount", [](IMemIf& m) { m.read8(1, 0xFFFFFFFF); }, 1, 0xFFFFFFFF},
        OutOfBoundsCase{"VectorWriteWrappingIntoStart",
                        [](IMemIf& m) { m.write32(0x40000000, std::vector<uint32_t>{1}); }, 0x100000000, 4}),
    caseName);

// The arguments are segment size, byte offset and byte size. Offset 12 plus 4 just fits in 16, and
// 13 plus 4 does not. For offset 1 with UINT64_MAX bytes, the plain sum wraps to 0 and would pass
// a simple comparison, so the check must not depend on that sum.
TEST(LinDevMemAccessorTest, BoundaryHoldsForEveryArgumentWithoutWrapping)
{
    EXPECT_TRUE(LinDevMemAccessor::checkBoundary(16, 12, 4));
    EXPECT_TRUE(LinDevMemAccessor::checkBoundary(16, 16, 0));
    EXPECT_FALSE(LinDevMemAccessor::checkBoundary(16, 13, 4));
    EXPECT_FALSE(LinDevMemAccessor::checkBoundary(16, 17, 0));
    EXPECT_FALSE(LinDevMemAccessor::checkBoundary(16, 1, UINT64_MAX));
    EXPECT_FALSE(LinDevMemAccessor::checkBoundary(16, UINT64_MAX, 2));
    EXPECT_FALSE(LinDevMemAccessor::checkBoundary(0, 0, 1));
}

struct AccessTypeCase {
    const char* name;
    LinDevMemAccessor::AccessType type;
    const char* printed;
    uint64_t alignedOffset;
    uint64_t misalignedOffset;
};

class AccessTypeTest : public ::testing::TestWithParam<AccessTypeCase> {};

TEST_P(AccessTypeTest, HasItsNameAndAlignment)
{
    const AccessTypeCase& c = GetParam();
    EXPECT_EQ(LinDevMemAccessor::accessTypeToString(c.type), c.printed);
    EXPECT_TRUE(LinDevMemAccessor::checkAlignment(c.alignedOffset, c.type));
    // Byte rows use the same offset in both columns, because a single byte has no misaligned
    // offset; the comparison then expects true. In the wider rows the columns differ and it
    // expects false.
    EXPECT_EQ(LinDevMemAccessor::checkAlignment(c.misalignedOffset, c.type), c.misalignedOffset == c.alignedOffset);
}

using Type = LinDevMemAccessor::AccessType;
INSTANTIATE_TEST_SUITE_P(
    AllTypes, AccessTypeTest,
    ::testing::Values(AccessTypeCase{"R32", Type::R32, "R32", 8, 6}, AccessTypeCase{"R16", Type::R16, "R16", 6, 5},
                      AccessTypeCase{"R8", Type::R8, "R8", 5, 5}, AccessTypeCase{"W32", Type::W32, "W32", 4, 2},
                      AccessTypeCase{"W16", Type::W16, "W16", 2, 1}, AccessTypeCase{"W8", Type::W8, "W8", 3, 3}),
    caseName);

// Offset 0 is a multiple of each access width, so the refusal here can only come from the type.
TEST(LinDevMemAccessorTest, UnknownAccessTypeIsUndefinedAndNeverAligned)
{
    const auto unknown = static_cast<LinDevMemAccessor::AccessType>(6);
    EXPECT_EQ(LinDevMemAccessor::accessTypeToString(unknown), "undefined");
    EXPECT_FALSE(LinDevMemAccessor::checkAlignment(0, unknown));
}

// checkAccess is called directly because the read and write calls multiply an index by the width
// and so cannot produce a misaligned offset. In the second call, offset 0x3FFE with 4 bytes breaks
// both rules: it ends at 0x4002 and is not a multiple of 4.
TEST_F(MappedDeviceTest, MisalignedOffsetRaisesTheAlignmentErrorAfterTheBound)
{
    const std::string alignment =
        "Cannot access device memory. Byte offset 2, byte size 4 and memory access type \"R32\" causes "
        "invalid allignment.";
    EXPECT_THAT([&] { m_Pci.checkAccess(DeviceBytes, 2, 4, Type::R32); },
                ThrowsMessage<DevMemError>(errorText("Device memory Error: " + alignment, AccessorSource)));
    // Out of bounds and misaligned: the bound is reported.
    EXPECT_THAT([&] { m_Pci.checkAccess(DeviceBytes, DeviceBytes - 2, 4, Type::R32); },
                ThrowsMessage<DevMemError>(
                    errorText("Device memory Error: " + boundaryMessage(DeviceBytes - 2, 4), AccessorSource)));
    EXPECT_THAT([&] { m_Pci.checkAccess(DeviceBytes, 0, 4, static_cast<Type>(6)); },
                ThrowsMessage<DevMemError>(::testing::HasSubstr("memory access type \"undefined\"")));
}

}  // namespace
