/*
 * Checks the registry that ties address ranges to descriptive texts, so that an address can be
 * traced to the mapping holding it. add() returns a number that remove() takes back, or -1 when
 * there is no room, and find() returns a text with its length. Most tests use a registry of their
 * own over static arrays, while the last one looks into the process-wide instance that PciIf
 * fills.
 */
#include "orv/userspace_drivers/interfaces/mapping_registry.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "orv/testsupport/case_name.h"
#include "orv/userspace_drivers/interfaces/pci/pciif.h"
#include "orv/userspace_drivers/testsupport/temp_device.h"

namespace {

using Orv::Drivers::MappingRegistry;

constexpr std::size_t MappingSize = 0x1000;

// What find() answers for an address, nullptr standing for no text.
std::string textAt(const MappingRegistry& registry, const void* address)
{
    // The length from find() bounds the copy, so the result does not depend on a terminating zero.
    std::size_t length = 0;
    const char* text = registry.find(address, length);
    return text == nullptr ? "(none)" : std::string(text, length);
}

struct AddressCase {
    const char* name;
    std::ptrdiff_t offset;
    bool inside;
};

class MappingRegistryFindTest : public ::testing::TestWithParam<AddressCase> {};

TEST_P(MappingRegistryFindTest, NamesTheMappingThatHoldsTheAddress)
{
    static char memory[3 * MappingSize];
    // The mapping is the middle third of the array, so the addresses just before and just after it
    // still lie within the array.
    const char* base = memory + MappingSize;
    const auto registry = std::make_unique<MappingRegistry>();
    registry->add(base, MappingSize, "the device");
    EXPECT_EQ(textAt(*registry, base + GetParam().offset), GetParam().inside ? "the device" : "(none)");
}

// The range includes its start and excludes its end: offset 0xFFF is inside and 0x1000 is not.
INSTANTIATE_TEST_SUITE_P(Bounds, MappingRegistryFindTest,
                         ::testing::Values(AddressCase{"First", 0, true}, AddressCase{"Last", MappingSize - 1, true},
                                           AddressCase{"PastTheEnd", MappingSize, false},
                                           AddressCase{"Before", -1, false}),
                         Orv::Testing::caseName);

TEST(MappingRegistryTest, RemovedMappingIsNoLongerNamed)
{
    // The two ranges touch, so a removal that reached too far would lose the second text as well.
    static char memory[2 * MappingSize];
    const auto registry = std::make_unique<MappingRegistry>();
    const int first = registry->add(memory, MappingSize, "first");
    registry->add(memory + MappingSize, MappingSize, "second");
    registry->remove(first);
    EXPECT_EQ(textAt(*registry, memory), "(none)");
    EXPECT_EQ(textAt(*registry, memory + MappingSize), "second");
}

// A full registry refuses the next mapping without harm to the others; a
// freed slot takes one again.
TEST(MappingRegistryTest, FullRegistryLeavesTheNextMappingUnnamed)
{
    // One-byte mappings side by side give each slot an address of its own, with one left over for
    // the refused add.
    static char memory[MappingRegistry::Capacity + 1];
    const auto registry = std::make_unique<MappingRegistry>();
    for (std::size_t i = 0; i < MappingRegistry::Capacity; ++i) {
        ASSERT_NE(registry->add(memory + i, 1, std::to_string(i)), -1);
    }
    EXPECT_EQ(registry->add(memory + MappingRegistry::Capacity, 1, "one too many"), -1);
    EXPECT_EQ(textAt(*registry, memory + MappingRegistry::Capacity), "(none)");
    EXPECT_EQ(textAt(*registry, memory), "0");
    // Slot 3 is now the only free one, so the next add has to return 3.
    registry->remove(3);
    EXPECT_EQ(registry->add(memory + MappingRegistry::Capacity, 1, "again"), 3);
}

TEST(MappingRegistryTest, CutsATextLongerThanItsRoom)
{
    static char memory[1];
    const auto registry = std::make_unique<MappingRegistry>();
    // Ten characters too many: the text is cut to its first TextCapacity characters, not refused.
    const std::string text(MappingRegistry::TextCapacity + 10, 'x');
    registry->add(memory, 1, text);
    EXPECT_EQ(textAt(*registry, memory), text.substr(0, MappingRegistry::TextCapacity));
}

// The device interface names its device in the process's registry exactly
// while it is mapped.
TEST(MappingRegistryTest, DeviceIsRegisteredWhileMapped)
{
    Orv::Testing::TempDevice device(0x4000);
    Orv::Pci::PciIf pci(device.path(), 0x4000, 0);
    // The address is taken before close(), as it is needed afterwards for a lookup; the test does
    // not read through it. Offset 0x3FFF is the last of the 16384 mapped bytes.
    const uint8_t* last = pci.getMemSegment().base + 0x3FFF;
    EXPECT_EQ(textAt(MappingRegistry::instance(), last),
              "Bus error on the memory mapped from device: " + device.path() +
                  " (16384 bytes at offset 0); the device, or the file standing in for it, no longer backs the "
                  "mapping.");
    pci.close();
    EXPECT_EQ(textAt(MappingRegistry::instance(), last), "(none)");
}

}  // namespace
