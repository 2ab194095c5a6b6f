#include "orv/userspace_drivers/testsupport/temp_device.h"

#include <filesystem>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

namespace {

using Orv::Drivers::TestSupport::TempDevice;

TEST(TempDeviceTest, IsAZeroFilledFileOfTheGivenSizeRemovedOnDestruction)
{
    std::string path;
    {
        TempDevice device(0x4000);
        path = device.path();
        EXPECT_EQ(std::filesystem::file_size(path), 0x4000U);
        EXPECT_EQ(device.wordCount(), 0x1000U);
        EXPECT_EQ(device.peek(0), 0U);
        EXPECT_EQ(device.peek(0xFFF), 0U);
    }
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(TempDeviceTest, EachDeviceHasItsOwnFile)
{
    TempDevice first(4);
    TempDevice second(4);
    first.poke(0, 1);
    EXPECT_NE(first.path(), second.path());
    EXPECT_EQ(second.peek(0), 0U);
}

TEST(TempDeviceTest, RefusesWordsOutsideTheFile)
{
    TempDevice device(0x10);
    EXPECT_THROW(device.peek(4), std::out_of_range);
    EXPECT_THROW(device.poke(0xFFFFFFFF, 1), std::out_of_range);
    TempDevice empty(0);
    EXPECT_THROW(empty.peek(0), std::out_of_range);
}

}  // namespace
