/*
 * Pins the fixed facts of the platform: device sizes and paths, the number of interfaces, and the
 * mapping between interface names and indexes. The name maps are checked against their inverses as
 * a whole, while parameterized cases probe the lookup functions at the edges of each index range.
 * A second set of cases covers numbers and names that must raise std::out_of_range.
 */
#include "orv/userspace_drivers/drivers/vek/vek_platform.h"

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "orv/testsupport/case_name.h"

namespace {

using namespace Orv::Drivers::Vek;
using Orv::Testing::caseName;

TEST(VekPlatformTest, DeviceSizesAndDefaultPaths)
{
    EXPECT_EQ(getRouterDeviceMemSize(), 0x20000U);
    EXPECT_EQ(getTsioDeviceMemSize(), 0x4000U);
    EXPECT_EQ(getDefaultRouterDevicePath(), "/dev/zozerir_pidlut");
    EXPECT_EQ(getDefaultTsioDevicePath(), "/dev/zozerir_iplut");
    EXPECT_EQ(getDefaultPktioCtrlDevicePath(), "/dev/zozerir_pktio");
    // Control and data go through one device node.
    EXPECT_EQ(getDefaultPktioDataDevicePath(), getDefaultPktioCtrlDevicePath());
}

TEST(VekPlatformTest, CountsMatchTheNameMaps)
{
    EXPECT_EQ(getOPidMapSize(), 0x1000U);
    // 22 tuners and 8 CAM inputs make the 30 inputs; 16 modulators and 8 CAM outputs make the 24
    // outputs.
    EXPECT_EQ(PhysInputNames.size(), 30U);
    EXPECT_EQ(PhysOutputNames.size(), 24U);
    EXPECT_EQ(getTunerCount(), 22U);
    EXPECT_EQ(getModulatorCount(), 16U);
    EXPECT_EQ(getCamInputCount(), 8U);
    EXPECT_EQ(getCamOutputCount(), 8U);
}

TEST(VekPlatformTest, InverseMapsHoldTheSamePairs)
{
    // Equal sizes come first because the loop only walks the name map and would not notice an
    // extra name in the inverse. Two indexes sharing a name would fail in the loop, since the
    // inverse can give back only one of them.
    ASSERT_EQ(PhysInputIndices.size(), PhysInputNames.size());
    for (const auto& [index, name] : PhysInputNames) {
        EXPECT_EQ(PhysInputIndices.at(name), index) << name;
    }
    ASSERT_EQ(PhysOutputIndices.size(), PhysOutputNames.size());
    for (const auto& [index, name] : PhysOutputNames) {
        EXPECT_EQ(PhysOutputIndices.at(name), index) << name;
    }
}

// Wraps the call in a function so that lookups by number and by name, for inputs and outputs,
// share one test body.
struct LookupCase {
    const char* name;
    std::function<uint32_t()> lookup;
    uint32_t index;
};

class InterfaceIndexTest : public ::testing::TestWithParam<LookupCase> {};

TEST_P(InterfaceIndexTest, FindsTheIndex)
{
    EXPECT_EQ(GetParam().lookup(), GetParam().index);
}

// Input indexes are not contiguous by kind. Tuners 0 to 15 have indexes 0 to 15, CAM inputs follow
// at 16 to 23, and tuners from 16 on lie 16 higher than their number, so tuner 16 is 32 and tuner
// 21 is 37. Inputs and outputs are numbered separately: index 16 is the first CAM interface on
// either side.
INSTANTIATE_TEST_SUITE_P(Lookups, InterfaceIndexTest,
                         ::testing::Values(LookupCase{"FirstTuner", [] { return getTunerInputIndex(0); }, 0},
                                           LookupCase{"LastEarlyTuner", [] { return getTunerInputIndex(15); }, 15},
                                           LookupCase{"FirstLateTuner", [] { return getTunerInputIndex(16); }, 32},
                                           LookupCase{"LastTuner", [] { return getTunerInputIndex(21); }, 37},
                                           LookupCase{"FirstCamInput", [] { return getCamInputIndex(0); }, 16},
                                           LookupCase{"LastCamInput", [] { return getCamInputIndex(7); }, 23},
                                           LookupCase{"FirstCamOutput", [] { return getCamOutputIndex(0); }, 16},
                                           LookupCase{"LastCamOutput", [] { return getCamOutputIndex(7); }, 23},
                                           LookupCase{"LastModulator", [] { return getModulatorOutputIndex(15); }, 15},
                                           LookupCase{"InputByName", [] { return getPhysInputIndex("tuner0"); }, 0},
                                           LookupCase{"OutputByName", [] { return getPhysOutputIndex("modulator3"); },
                                                      3}),
                         caseName);

TEST(InterfaceNameTest, NamesTheIndexes)
{
    EXPECT_EQ(getPhysInputName(0), "tuner0");
    EXPECT_EQ(getPhysInputName(16), "cam0");
    EXPECT_EQ(getPhysInputName(32), "tuner16");
    EXPECT_EQ(getPhysInputName(37), "tuner21");
    EXPECT_EQ(getPhysOutputName(15), "modulator15");
    EXPECT_EQ(getPhysOutputName(23), "cam7");
}

// The function returns nothing, as only the exception matters; the looked-up value is dropped.
struct MissingCase {
    const char* name;
    std::function<void()> lookup;
};

class MissingInterfaceTest : public ::testing::TestWithParam<MissingCase> {};

TEST_P(MissingInterfaceTest, RaisesOutOfRange)
{
    EXPECT_THROW(GetParam().lookup(), std::out_of_range);
}

// Covers the first number past each kind, both ends of the unused input indexes 24 to 31, and the
// first index past each map. Names must match exactly, so neither another case nor a padded number
// is accepted, and a name is known only on its own side.
INSTANTIATE_TEST_SUITE_P(Lookups, MissingInterfaceTest,
                         ::testing::Values(MissingCase{"TunerPastLast", [] { getTunerInputIndex(22); }},
                                           MissingCase{"CamInputPastLast", [] { getCamInputIndex(8); }},
                                           MissingCase{"CamOutputPastLast", [] { getCamOutputIndex(8); }},
                                           MissingCase{"ModulatorPastLast", [] { getModulatorOutputIndex(16); }},
                                           MissingCase{"InputGapStart", [] { getPhysInputName(24); }},
                                           MissingCase{"InputGapEnd", [] { getPhysInputName(31); }},
                                           MissingCase{"InputPastLast", [] { getPhysInputName(38); }},
                                           MissingCase{"OutputPastLast", [] { getPhysOutputName(24); }},
                                           MissingCase{"NameInOtherCase", [] { getPhysInputIndex("Tuner0"); }},
                                           MissingCase{"NameWithLeadingZero", [] { getPhysInputIndex("tuner00"); }},
                                           MissingCase{"TunerIsNoOutput", [] { getPhysOutputIndex("tuner0"); }},
                                           MissingCase{"ModulatorIsNoInput", [] { getPhysInputIndex("modulator0"); }}),
                         caseName);

TEST(MissingInterfaceTest, CarriesTheMapText)
{
    // The text is the one libstdc++ gives std::map::at, so the lookup must let that exception
    // through unwrapped. The whole message is compared, and another standard library may word it
    // differently.
    EXPECT_THAT([] { getPhysOutputName(24); }, ::testing::ThrowsMessage<std::out_of_range>("map::at"));
}

}  // namespace
