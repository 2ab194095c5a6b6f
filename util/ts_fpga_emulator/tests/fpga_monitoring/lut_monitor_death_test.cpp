#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "orv/userspace_drivers/drivers/vek/ts/ipinentry.h"
#include "orv/userspace_drivers/drivers/vek/ts/pidlutentry.h"
#include "orv/userspace_drivers/interfaces/pci/pciif.h"
#include "orv/userspace_drivers/testsupport/temp_device.h"

#include "fpga_monitoring/iplut_monitor.h"
#include "fpga_monitoring/pidlut_monitor.h"

#include "journal.h"
#include "recording_consumer.h"

namespace Orv::Utils {
namespace {

using Orv::Drivers::TestSupport::FpgaMemory;
using Orv::Drivers::TestSupport::TempDevice;
namespace Vek = Orv::Drivers::Vek;

struct StartCase {
    const char* name;
    uint32_t deviceSize;
    std::function<void(FpgaMemory&)> fill;  // the table as the monitor finds it
    std::function<void(std::shared_ptr<Orv::Drivers::IMemIf>, IFPGAEventConsumer&)> build;
    const char* report;  // regular expression
};

void PrintTo(const StartCase& c, std::ostream* out)
{
    *out << c.name;
}

void buildIpMonitor(std::shared_ptr<Orv::Drivers::IMemIf> devMem, IFPGAEventConsumer& consumer)
{
    IpLutMonitor monitor(std::move(devMem), consumer);
}

void buildPidMonitor(std::shared_ptr<Orv::Drivers::IMemIf> devMem, IFPGAEventConsumer& consumer)
{
    PidLutMonitor monitor(std::move(devMem), consumer);
}

const char* const kIpInUse = "Assertion failed: \\[m_CachedLut\\.second\\.empty\\(\\)\\] \nat:"
                             "\\.\\./util/ts_fpga_emulator/src/fpga_monitoring/iplut_monitor\\.cpp:20\n";
const char* const kPidInUse = "Assertion failed: \\[m_CachedLut\\.second\\.empty\\(\\)\\] \nat:"
                              "\\.\\./util/ts_fpga_emulator/src/fpga_monitoring/pidlut_monitor\\.cpp:19\n";

// The device is made outside the dying statement, so that the parent process
// removes its file.
class LutMonitorDeathTest : public ::testing::TestWithParam<StartCase> {};

TEST_P(LutMonitorDeathTest, RefusesATableInUseAtStart)
{
    const StartCase& c = GetParam();
    TempDevice device(c.deviceSize);
    c.fill(device);
    auto devMem = std::make_shared<Orv::Pci::PciIf>(device.path(), static_cast<int32_t>(c.deviceSize), 0);
    Testing::Journal journal;
    Testing::RecordingConsumer consumer(journal);
    EXPECT_DEATH(c.build(devMem, consumer), c.report);
}

INSTANTIATE_TEST_SUITE_P(
    Starts, LutMonitorDeathTest,
    ::testing::Values(
        StartCase{"EnabledIpEntry", 0x4000,
                  [](FpgaMemory& device) { device.writeIpLutEntry(9, Vek::IpInEntry(7, "239.1.2.3", 5000)); },
                  buildIpMonitor, kIpInUse},
        StartCase{"CpuRoutedPidEntry", 0x20000,
                  [](FpgaMemory& device) { device.writePidLutEntry(9, Vek::PidLutEntry(7, 256, 1, false, true)); },
                  buildPidMonitor, kPidInUse},
        // Never reported itself, but a sign that the table is not fresh.
        StartCase{"OutputRoutedPidEntry", 0x20000,
                  [](FpgaMemory& device) { device.writePidLutEntry(9, Vek::PidLutEntry(7, 256, 1, true, false)); },
                  buildPidMonitor, kPidInUse}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(LutMonitorDeathTest, RefusesAMissingDevice)
{
    Testing::Journal journal;
    Testing::RecordingConsumer consumer(journal);
    EXPECT_DEATH(buildIpMonitor(nullptr, consumer),
                 "Assertion failed: \\[static_cast<bool>\\(m_DevMem\\)\\] \nat:"
                 "\\.\\./util/ts_fpga_emulator/src/fpga_monitoring/lut_monitor\\.h:46\n");
}

}  // namespace
}  // namespace Orv::Utils
