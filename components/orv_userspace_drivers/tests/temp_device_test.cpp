/*
 * Exercises a file-backed device through raw words and table entries. Each test builds its own
 * TempDevice, whose byte size decides which tables it holds, then writes with poke or the entry
 * writers and reads single words back with peek. Expected words are spelled out as bits, so the
 * tests pin the layout as well as the round trip.
 */
#include "orv/userspace_drivers/testsupport/temp_device.h"

#include <filesystem>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "orv/userspace_drivers/drivers/vek/ts/ipinentry.h"
#include "orv/userspace_drivers/drivers/vek/ts/pidlutentry.h"
#include "orv/userspace_drivers/drivers/vek/ts/register_map.h"
#include "orv/userspace_drivers/testsupport/fpga_memory.h"

namespace {

using namespace Orv::Drivers::Vek;
using Orv::Testing::FpgaMemory;
using Orv::Testing::TempDevice;

TEST(TempDeviceTest, IsAFileOfTheGivenSizeRemovedOnDestruction)
{
    // Kept outside the inner scope so that the file can be looked for after its device is gone.
    std::string path;
    {
        TempDevice device(0x4000);
        path = device.path();
        EXPECT_EQ(std::filesystem::file_size(path), 0x4000U);
        EXPECT_EQ(device.wordCount(), 0x1000U);
    }
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(TempDeviceTest, TsioDeviceStartsWithAClearedIpLutAndZerosElsewhere)
{
    TempDevice device(0x4000);
    for (uint32_t word = 0; word < device.wordCount(); ++word) {
        // Entries are two words long and the table starts at an even word, so even words are first
        // words. A cleared entry is 0xFFFFFFFF, then 0x00FFFFFF.
        const bool inTable = word >= IpLutFirstWord && word < IpLutFirstWord + 2 * IpLutEntryCount;
        const uint32_t cleared = word % 2 == 0 ? 0xFFFFFFFF : 0x00FFFFFF;
        ASSERT_EQ(device.peek(word), inTable ? cleared : 0U) << "word " << word;
    }
}

TEST(TempDeviceTest, RouterDeviceStartsWithBothPidLutBanksCleared)
{
    TempDevice device(0x20000);
    EXPECT_EQ(device.currentPidLutBank(), 0U);
    for (const uint32_t first : {PidLutBank0FirstWord, PidLutBank1FirstWord}) {
        for (uint32_t word = first; word < first + 2 * PidLutEntryCount; word += 2) {
            ASSERT_EQ(device.peek(word), 0x001FFFFFU) << "word " << word;
            ASSERT_EQ(device.peek(word + 1), 0xFF000FFFU) << "word " << word + 1;
        }
    }
    // The words just before bank 0 and just after bank 1 stay zero, so clearing does not run past
    // either end.
    EXPECT_EQ(device.peek(PidLutBank0FirstWord - 1), 0U);
    EXPECT_EQ(device.peek(PidLutBank1FirstWord + 2 * PidLutEntryCount), 0U);
}

TEST(TempDeviceTest, SmallDeviceHasNoTables)
{
    // 0x2000 bytes are words 0 to 0x7FF. The last one is zero because a table that does not fit is
    // left alone.
    TempDevice device(0x2000);
    EXPECT_EQ(device.peek(0x7FF), 0U);
}

TEST(TempDeviceTest, WritesEntriesAsTheirSerializedWords)
{
    TempDevice device(0x20000);
    device.writeIpLutEntry(5, IpInEntry(7, "192.168.1.2", 4000));
    device.writePidLutEntry(3, PidLutEntry(1, 256, 12, false, true));
    device.writePidLutEntry(1, 2047, PidLutEntry(2, 8191, 1, true, false));

    EXPECT_EQ(device.peek(IpLutFirstWord + 10), 0xC0A80102U);
    EXPECT_EQ(device.peek(IpLutFirstWord + 11), 4000U | 7U << 16 | 1U << 24);
    // No bank was given, so the entry goes to bank 0, which a zero select word means. Entry 3
    // starts at word 6.
    EXPECT_EQ(device.peek(PidLutBank0FirstWord + 6), 256U | 1U << 13);
    EXPECT_EQ(device.peek(PidLutBank0FirstWord + 7), 12U | 1U << 13 | 0xFFU << 24);
    // Entry 2047 is the last of its bank and fills words 4094 and 4095.
    EXPECT_EQ(device.peek(PidLutBank1FirstWord + 4094), 8191U | 2U << 13);
    EXPECT_EQ(device.peek(PidLutBank1FirstWord + 4095), 1U | 1U << 12 | 0xFFU << 24);
}

TEST(TempDeviceTest, BankSelectionKeepsTheOtherBitsAndRedirectsWrites)
{
    TempDevice device(0x20000);
    // Bit 0 is clear in 0xF0, so selecting bank 1 must give 0xF1 and selecting bank 0 must restore
    // 0xF0.
    device.poke(PidLutBankSelectWord, 0xF0);
    device.selectPidLutBank(1);
    EXPECT_EQ(device.peek(PidLutBankSelectWord), 0xF1U);
    EXPECT_EQ(device.currentPidLutBank(), 1U);

    device.writePidLutEntry(0, PidLutEntry(1, 100, 1, false, true));
    EXPECT_EQ(device.peek(PidLutBank1FirstWord), 100U | 1U << 13);
    EXPECT_EQ(device.peek(PidLutBank0FirstWord), 0x001FFFFFU);

    device.selectPidLutBank(0);
    EXPECT_EQ(device.peek(PidLutBankSelectWord), 0xF0U);
}

TEST(TempDeviceTest, RefusesEntriesOutsideTheirTablesAndUnknownBanks)
{
    TempDevice device(0x20000);
    EXPECT_THROW(device.writeIpLutEntry(256, IpInEntry()), std::out_of_range);
    EXPECT_THROW(device.writePidLutEntry(2048, PidLutEntry()), std::out_of_range);
    EXPECT_THROW(device.writePidLutEntry(2, 0, PidLutEntry()), std::invalid_argument);
    EXPECT_THROW(device.selectPidLutBank(2), std::invalid_argument);
    // The bank is checked before the select word is written, so the refused call leaves it as it
    // was.
    EXPECT_EQ(device.currentPidLutBank(), 0U);
}

TEST(FpgaMemoryTest, SharesTheFileWithOtherMappings)
{
    TempDevice device(0x4000);
    FpgaMemory other(device.path());
    other.poke(3, 0x12345678);
    EXPECT_EQ(device.peek(3), 0x12345678U);
    EXPECT_EQ(other.peek(IpLutFirstWord), 0xFFFFFFFFU);  // mapped as it is, not cleared again
}

TEST(FpgaMemoryTest, MissingFileIsASystemError)
{
    EXPECT_THROW(FpgaMemory("/nonexistent-tarquel-dir/device"), std::system_error);
}

TEST(TempDeviceTest, EachDeviceHasItsOwnFile)
{
    // Four bytes make a single word, enough to show that a write to one device does not reach the
    // other.
    TempDevice first(4);
    TempDevice second(4);
    EXPECT_EQ(second.peek(0), 0U);
    first.poke(0, 1);
    EXPECT_NE(first.path(), second.path());
    EXPECT_EQ(second.peek(0), 0U);
}

TEST(TempDeviceTest, RefusesWordsOutsideTheFile)
{
    TempDevice device(0x10);
    // 0x10 bytes hold words 0 to 3, so 4 is the first index refused.
    EXPECT_THROW(device.peek(4), std::out_of_range);
    EXPECT_THROW(device.poke(0xFFFFFFFF, 1), std::out_of_range);
    // An empty file has a word count of 0, which puts even word 0 outside it.
    TempDevice empty(0);
    EXPECT_THROW(empty.peek(0), std::out_of_range);
}

}  // namespace
