// Entries already in use when a monitor is made: the first check reports them
// as added, in table order, as if they had come after the start.
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "orv/testsupport/case_name.h"
#include "orv/userspace_drivers/drivers/vek/ts/ipinentry.h"
#include "orv/userspace_drivers/drivers/vek/ts/pidlutentry.h"
#include "orv/userspace_drivers/drivers/vek/vek_platform.h"
#include "orv/userspace_drivers/interfaces/pci/pciif.h"
#include "orv/userspace_drivers/testsupport/temp_device.h"

#include "fpga_monitoring/iplut_monitor.h"
#include "fpga_monitoring/pidlut_monitor.h"

#include "journal.h"
#include "monitor_test_support.h"
#include "recording_consumer.h"

namespace Orv::Utils {
namespace {

using Testing::FpgaMemory;
using Testing::NeverStop;
using Testing::TempDevice;
namespace Vek = Orv::Drivers::Vek;

// One row of the suite. Filling and building are functions, so that one test body serves both
// monitors although they read different devices and entry types.
struct StartCase {
    const char* name;
    uint32_t deviceSize;
    std::function<void(FpgaMemory&)> fill;  // the table as the monitor finds it
    // Returns the base type, since the test needs only checkForChanges.
    std::function<std::unique_ptr<LutMonitor>(std::shared_ptr<Orv::Drivers::IMemIf>, IFPGAEventConsumer&)> build;
    std::vector<std::string> firstEvents;
};

// GoogleTest finds this overload through the type's namespace and prints the name in place of the
// raw bytes of the struct.
void PrintTo(const StartCase& c, std::ostream* out)
{
    *out << c.name;
}

// A template, so that a row can name build<IpLutMonitor> or build<PidLutMonitor> directly; both
// have the signature that StartCase::build holds.
template <typename Monitor>
std::unique_ptr<LutMonitor> build(std::shared_ptr<Orv::Drivers::IMemIf> devMem, IFPGAEventConsumer& consumer)
{
    return std::make_unique<Monitor>(std::move(devMem), consumer);
}

class LutMonitorStartTest : public ::testing::TestWithParam<StartCase> {};

// Runs fill, build, check, check in that order. The table has to be filled before the monitor
// exists, or the entries would be an ordinary later change.
TEST_P(LutMonitorStartTest, ReportsTheEntriesInUseAtStartAtTheFirstCheck)
{
    const StartCase& c = GetParam();
    TempDevice device(c.deviceSize);
    c.fill(device);
    Testing::Journal journal;
    Testing::RecordingConsumer consumer(journal);
    // Declared after the device, journal and consumer, so it is destroyed before them.
    const std::unique_ptr<LutMonitor> monitor =
        c.build(std::make_shared<Orv::Pci::PciIf>(device.path(), static_cast<int32_t>(c.deviceSize), 0), consumer);
    EXPECT_THAT(journal.lines(), ::testing::IsEmpty()) << "construction reports nothing";

    monitor->checkForChanges(NeverStop);
    EXPECT_THAT(journal.lines(), ::testing::ElementsAreArray(c.firstEvents));
    // The table is untouched since the first check. Comparing the size is enough, because the
    // journal only grows and its lines were compared just before.
    monitor->checkForChanges(NeverStop);
    EXPECT_EQ(journal.lines().size(), c.firstEvents.size()) << "and the next check nothing more";
}

// The rows differ in what counts as in use: an IP entry that is enabled, or a PID entry with its
// CPU route set.
INSTANTIATE_TEST_SUITE_P(
    Starts, LutMonitorStartTest,
    ::testing::Values(StartCase{"EnabledIpEntries",
                                Vek::getTsioDeviceMemSize(),
                                [](FpgaMemory& device) {
                                    // The lower index holds the higher address and TSIIDX, so
                                    // expecting "@8" before "@7" shows that events follow the
                                    // table index and not the values.
                                    device.writeIpLutEntry(2, Vek::IpInEntry(8, "239.1.2.4", 5000));
                                    device.writeIpLutEntry(9, Vek::IpInEntry(7, "239.1.2.3", 5000));
                                },
                                build<IpLutMonitor>,
                                {"added udp://239.1.2.4:5000 @8", "added udp://239.1.2.3:5000 @7"}},
                      StartCase{"CpuRoutedPidEntries",
                                Vek::getRouterDeviceMemSize(),
                                [](FpgaMemory& device) {
                                    // Likewise PID 300 at index 3 comes before PID 256 at index 9.
                                    device.writePidLutEntry(3, Vek::PidLutEntry(7, 300, 1, false, true));
                                    // Has the output route as well as the CPU route; the CPU route
                                    // alone decides that it is reported.
                                    device.writePidLutEntry(9, Vek::PidLutEntry(7, 256, 1, true, true));
                                },
                                build<PidLutMonitor>,
                                {"cpu added 7/300", "cpu added 7/256"}},
                      StartCase{"OutputRoutedPidEntry",
                                Vek::getRouterDeviceMemSize(),
                                [](FpgaMemory& device) {
                                    // The output route alone gives no event, so the expected list
                                    // is empty.
                                    device.writePidLutEntry(9, Vek::PidLutEntry(7, 256, 1, true, false));
                                },
                                build<PidLutMonitor>,
                                {}}),
    Orv::Testing::caseName);

}  // namespace
}  // namespace Orv::Utils
