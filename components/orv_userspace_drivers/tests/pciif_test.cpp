/*
 * Checks how PciIf opens a device file, maps a byte window of it and refuses access when it
 * cannot. Each PciIf is built from a path, a window size and a window offset, with a temporary
 * device, a temporary file or /dev/zero behind it; the tests then read through the window or match
 * the error raised. Leaks show up as a difference between two descriptor counts of this process.
 * The later tests walk the life cycle: after close, access comes back only once open and then map
 * have run.
 */
#include "orv/userspace_drivers/interfaces/pci/pciif.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "orv/drivers/driver_errors.h"
#include "orv/pci/pci_error.h"
#include "orv/testsupport/case_name.h"
#include "orv/testsupport/error_text.h"
#include "orv/userspace_drivers/testsupport/temp_device.h"
#include "orv/userspace_drivers/testsupport/temp_file.h"

namespace {

using Orv::Drivers::IMemIf;
using Orv::Pci::PciError;
using Orv::Pci::PciIf;
using Orv::Testing::caseName;
using Orv::Testing::errorText;
using Orv::Testing::TempDevice;
using Orv::Testing::TempFile;
using ::testing::ThrowsMessage;

const char* const PciSource = "components/orv_userspace_drivers/src/interfaces/pci/pciif.cpp";

std::string pciErrorPrefix()
{
    return "PCI Error: ";
}

// Both numbers are expected in decimal: a window of 0x4000 bytes at 0x1000 reads as 16384 bytes
// (offset: 4096), and a negative size keeps its sign.
std::string mapFailure(int32_t size, int32_t offset, const std::string& path)
{
    return "Failed mmap of " + std::to_string(size) + " bytes (offset: " + std::to_string(offset) +
           ") from device: " + path + ". ";
}

std::size_t openDescriptorCount()
{
    // Walking /proc/self/fd needs a descriptor of its own, which can show up in the listing, so
    // the result is for comparing two calls and not an absolute count.
    const std::filesystem::directory_iterator entries("/proc/self/fd");
    return static_cast<std::size_t>(std::distance(begin(entries), end(entries)));
}

TEST(PciIfTest, MapsAWindowAtTheGivenOffset)
{
    TempDevice device(0x20000);
    // poke and read32 count 32-bit words while the window is given in bytes: word 0x400 starts at
    // byte 0x400 * 4 = 0x1000, the start of the window, and is therefore read back at index 0.
    device.poke(0x400, 0xA5A5A5A5);
    PciIf pci(device.path(), 0x1000, 0x1000);

    EXPECT_TRUE(pci.isOpen());
    EXPECT_TRUE(pci.isMapped());
    EXPECT_EQ(pci.getMappedSize(), 0x1000);
    EXPECT_EQ(pci.read32(0), 0xA5A5A5A5U);
    // 0x1000 bytes hold 0x400 words, so 0x3FF is the last valid index and 0x400 the first one
    // refused.
    EXPECT_THROW(pci.read32(0x400), Orv::Drivers::DevMemError);
}

TEST(PciIfTest, OpenFailureNamesThePathAndTheSystemText)
{
    const std::string path = "/nonexistent-tarquel-dir/device";
    // The constructor itself raises the error, so the construction has to sit inside the callable
    // that the matcher runs.
    EXPECT_THAT([&] { PciIf pci(path, 0x4000, 0); },
                ThrowsMessage<PciError>(errorText(pciErrorPrefix() + "Could not open device at path: " + path +
                                                      ". Error: \"No such file or directory\"",
                                                  PciSource)));
}

TEST(PciIfTest, CharacterDeviceIsMappedWithoutASizeTest)
{
    // /dev/zero reports size 0 but maps any length; only regular files are
    // measured against the window.
    PciIf pci("/dev/zero", 0x4000, 0);
    EXPECT_TRUE(pci.isMapped());
    // 0x4000 bytes hold 0x1000 words, which makes 0x0FFF the last index of the window.
    EXPECT_EQ(pci.read32(0x0FFF), 0U);
}

// A window that the file cannot back, or that mmap refuses: the constructor
// raises the mmap error, leaves no descriptor open and leaves the file as it was.
struct MapFailureCase {
    const char* name;
    uint32_t fileBytes;
    // Signed, so that a case can pass a size below zero.
    int32_t mapSize;
    int32_t mapOffset;
};

class PciIfMapFailureTest : public ::testing::TestWithParam<MapFailureCase> {};

TEST_P(PciIfMapFailureTest, RaisesTheMapErrorAndLeavesNothingOpen)
{
    const MapFailureCase& c = GetParam();
    TempFile file(c.fileBytes);
    // Counted after the file is created, so a descriptor that TempFile might hold is in both
    // counts.
    const std::size_t descriptorsBefore = openDescriptorCount();

    EXPECT_THAT([&] { PciIf pci(file.path(), c.mapSize, c.mapOffset); },
                ThrowsMessage<PciError>(
                    errorText(pciErrorPrefix() + mapFailure(c.mapSize, c.mapOffset, file.path()), PciSource)));
    EXPECT_EQ(openDescriptorCount(), descriptorsBefore);
    // A constructor that grew the file to fit the window would pass the checks above and fail
    // here.
    EXPECT_EQ(std::filesystem::file_size(file.path()), c.fileBytes);
}

// The first four files end before offset + size: WindowPastTheEnd needs 0x1000 + 0x4000 = 0x5000
// bytes and has 0x4000. UnalignedOffset would fit, as 1 + 0x1000 is below 0x8000, but mmap takes
// only offsets that are a multiple of the page size.
INSTANTIATE_TEST_SUITE_P(Windows, PciIfMapFailureTest,
                         ::testing::Values(MapFailureCase{"ShortFile", 0x1000, 0x4000, 0},
                                           MapFailureCase{"EmptyFile", 0, 0x4000, 0},
                                           MapFailureCase{"WindowPastTheEnd", 0x4000, 0x4000, 0x1000},
                                           MapFailureCase{"OneByteShort", 0x3FFF, 0x4000, 0},
                                           MapFailureCase{"UnalignedOffset", 0x8000, 0x1000, 1},
                                           MapFailureCase{"NegativeSize", 0x4000, -1, 0}),
                         caseName);

TEST(PciIfTest, ExactlySizedFileIsMapped)
{
    TempFile file(0x5000);
    // 0x1000 + 0x4000 is exactly the 0x5000 bytes of the file, so the limit is inclusive;
    // OneByteShort covers the other side of it.
    PciIf pci(file.path(), 0x4000, 0x1000);
    EXPECT_EQ(pci.getMappedSize(), 0x4000);
}

// Every operation of the interface, so that a state is shown to refuse them all.
struct OperationCase {
    const char* name;
    // Takes the interface rather than PciIf, and drops what a read returns, since only the refusal
    // matters.
    std::function<void(IMemIf&)> access;
};

// Read32Vector and Write32Vector transfer no words and must still be refused, so the state has to
// be tested before any shortcut for empty input.
const std::vector<OperationCase> Operations = {
    {"Read32", [](IMemIf& m) { m.read32(0); }},
    {"Read16", [](IMemIf& m) { m.read16(0); }},
    {"Read8", [](IMemIf& m) { m.read8(0); }},
    {"Write32", [](IMemIf& m) { m.write32(0, 1); }},
    {"Write16", [](IMemIf& m) { m.write16(0, 1); }},
    {"Write8", [](IMemIf& m) { m.write8(0, 1); }},
    {"Read32Vector", [](IMemIf& m) { m.read32(0, 0); }},
    {"Read16Vector", [](IMemIf& m) { m.read16(0, 1); }},
    {"Read8Vector", [](IMemIf& m) { m.read8(0, 1); }},
    {"Write32Vector", [](IMemIf& m) { m.write32(0, std::vector<uint32_t>{}); }},
    {"Write16Vector", [](IMemIf& m) { m.write16(0, std::vector<uint16_t>{1}); }},
    {"Write8Vector", [](IMemIf& m) { m.write8(0, std::vector<uint8_t>{1}); }},
};

class PciIfStateTest : public ::testing::TestWithParam<OperationCase> {
protected:
    // GoogleTest builds a new fixture for each test, so no operation sees a device that another
    // one used.
    TempDevice m_Device{0x4000};
};

TEST_P(PciIfStateTest, OpenButUnmappedDeviceRefusesAccess)
{
    // A size of 0 opens the device and skips the mapping without an error, the one way here to be
    // open but unmapped.
    PciIf pci(m_Device.path(), 0, 0);
    // These stop the test if the state is not reached; otherwise the refusal below could come from
    // another cause.
    ASSERT_TRUE(pci.isOpen());
    ASSERT_FALSE(pci.isMapped());
    ASSERT_EQ(pci.getMappedSize(), 0);

    EXPECT_THAT([&] { GetParam().access(pci); },
                ThrowsMessage<PciError>(errorText(pciErrorPrefix() + "Cannot access device memory. Device " +
                                                      m_Device.path() + " has no memory mapped into user space.",
                                                  PciSource)));
}

TEST_P(PciIfStateTest, ClosedDeviceRefusesAccessBeforeAnyBoundTest)
{
    PciIf pci(m_Device.path(), 0x4000, 0);
    pci.close();
    pci.close();  // a second close does nothing
    ASSERT_FALSE(pci.isOpen());
    ASSERT_FALSE(pci.isMapped());
    ASSERT_EQ(pci.getMappedSize(), 0);

    EXPECT_THAT(
        [&] { GetParam().access(pci); },
        ThrowsMessage<PciError>(errorText(
            pciErrorPrefix() + "Cannot access device memory. Device " + m_Device.path() + " is not open.", PciSource)));
    // On a mapped device an index past the window raises DevMemError instead, so the error type
    // tells which test ran first.
    EXPECT_THROW(pci.read32(0xFFFFFFFF), PciError);  // the device is checked before the bound
}

INSTANTIATE_TEST_SUITE_P(EveryOperation, PciIfStateTest, ::testing::ValuesIn(Operations), caseName);

TEST(PciIfTest, MapAfterCloseDoesNothing)
{
    TempDevice device(0x4000);
    PciIf pci(device.path(), 0x4000, 0);
    pci.close();
    // map neither reopens the device nor raises an error when it is closed; open has to come
    // first.
    pci.map();
    EXPECT_FALSE(pci.isMapped());
}

TEST(PciIfTest, OpenAndMapAreIdempotent)
{
    TempDevice device(0x4000);
    PciIf pci(device.path(), 0x4000, 0);
    // Taken while the device is open and mapped, so a repeated open that took another descriptor
    // would raise the count.
    const std::size_t descriptors = openDescriptorCount();
    pci.open();
    pci.map();
    EXPECT_EQ(openDescriptorCount(), descriptors);
    EXPECT_TRUE(pci.isMapped());
}

TEST(PciIfTest, ReopenedAndRemappedDeviceWorksAgain)
{
    TempDevice device(0x4000);
    device.poke(1, 77);
    PciIf pci(device.path(), 0x4000, 0);
    pci.close();
    // open and map take no arguments: the object keeps its path and window across close. The order
    // matters, since map does nothing on a closed device.
    pci.open();
    pci.map();
    EXPECT_EQ(pci.read32(1), 77U);
}

TEST(PciIfTest, DestructionReleasesTheDescriptor)
{
    TempDevice device(0x4000);
    const std::size_t descriptors = openDescriptorCount();
    {
        // The inner block ends the object's life before the last count. While it lives, it
        // accounts for exactly one descriptor.
        PciIf pci(device.path(), 0x4000, 0);
        ASSERT_EQ(openDescriptorCount(), descriptors + 1);
    }
    EXPECT_EQ(openDescriptorCount(), descriptors);
}

}  // namespace
