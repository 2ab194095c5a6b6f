/*
 * Checks which events an IpLutMonitor hands its consumer when the IP table in a temporary device
 * file differs from the one it saw before. RecordingConsumer turns each event into a journal line,
 * so the expectations are plain text in the order of sending. The parameterized suite runs
 * before-and-after tables through a helper shared with the PID table tests. Two single tests make
 * a check fail, once in the consumer and once in the device, and look at what the monitor lets out
 * and what it still knows afterwards.
 */
#include "fpga_monitoring/iplut_monitor.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "orv/cpp_utils/errors.h"
#include "orv/pci/pci_error.h"
#include "orv/testsupport/case_name.h"
#include "orv/userspace_drivers/drivers/vek/ts/ipinentry.h"
#include "orv/userspace_drivers/drivers/vek/vek_platform.h"
#include "orv/userspace_drivers/interfaces/pci/pciif.h"
#include "orv/userspace_drivers/testsupport/temp_device.h"

#include "change_case.h"
#include "journal.h"
#include "monitor_test_support.h"
#include "recording_consumer.h"

namespace Orv::Utils {
namespace {

using Orv::Drivers::Vek::IpInEntry;
using Testing::ChangeCase;
using ::testing::ElementsAre;
using Testing::FpgaMemory;
using ::testing::IsEmpty;
using Testing::Journal;
using Testing::NeverStop;
using Testing::RecordingConsumer;
using Testing::TempDevice;

// One size both makes the temporary file and maps it, so the mapping and the file cover the same
// range.
const uint32_t TsioSize = Orv::Drivers::Vek::getTsioDeviceMemSize();

using IpSlot = Testing::Slot<IpInEntry>;

IpSlot at(uint32_t index, uint32_t tsiIdx, const char* address, uint32_t port)
{
    return {index, IpInEntry(tsiIdx, address, port)};
}

// A default-made entry counts as not in use, so writing it over an index is how a case takes an
// entry away. An index that a case's second list doesn't name keeps what the first list put there.
IpSlot unused(uint32_t index)
{
    return {index, IpInEntry()};
}

class IpLutMonitorChangeTest : public ::testing::TestWithParam<ChangeCase<IpInEntry>> {};

// The name states the two rules under test: a change is sent once, and all removals of a check go
// out before its additions, so a changed entry gives up its old stream before the new one comes.
TEST_P(IpLutMonitorChangeTest, ReportsTheChangeOnceRemovalsFirst)
{
    // Only the write call is specific to the IP table; the monitor type and the case carry the
    // rest into the shared helper.
    Testing::expectChangeReported<IpLutMonitor>(
        TsioSize, GetParam(),
        [](FpgaMemory& device, uint32_t index, const IpInEntry& entry) { device.writeIpLutEntry(index, entry); });
}

// Each case gives its name, the table before, the entries then written and the lines expected for
// that change. Entries are compared by content, so the same content at another index is no change,
// and equal entries count as one. Order goes by table index, not by the order of writing:
// AdditionsInTableOrder writes index 1 before index 0 but expects the entry at 0, "@2", first.
INSTANTIATE_TEST_SUITE_P(
    Changes, IpLutMonitorChangeTest,
    ::testing::Values(
        ChangeCase<IpInEntry>{
            "EntryComesIntoUse", {}, {at(4, 7, "239.1.2.3", 5000)}, {"added udp://239.1.2.3:5000 @7"}},
        ChangeCase<IpInEntry>{
            "EntryLeavesUse", {at(4, 7, "239.1.2.3", 5000)}, {unused(4)}, {"removed udp://239.1.2.3:5000 @7"}},
        ChangeCase<IpInEntry>{
            "PortZeroLeavesThePortOutOfTheUri", {}, {at(0, 3, "10.0.0.1", 0)}, {"added udp://10.0.0.1 @3"}},
        ChangeCase<IpInEntry>{"HighestPortAndIndex",
                              {},
                              {at(255, 255, "255.255.255.254", 65535)},
                              {"added udp://255.255.255.254:65535 @255"}},
        ChangeCase<IpInEntry>{"AddressChanges",
                              {at(4, 7, "239.1.2.3", 5000)},
                              {at(4, 7, "239.1.2.4", 5000)},
                              {"removed udp://239.1.2.3:5000 @7", "added udp://239.1.2.4:5000 @7"}},
        ChangeCase<IpInEntry>{"PortChanges",
                              {at(4, 7, "239.1.2.3", 5000)},
                              {at(4, 7, "239.1.2.3", 5001)},
                              {"removed udp://239.1.2.3:5000 @7", "added udp://239.1.2.3:5001 @7"}},
        ChangeCase<IpInEntry>{"TsiidxChanges",
                              {at(4, 7, "239.1.2.3", 5000)},
                              {at(4, 9, "239.1.2.3", 5000)},
                              {"removed udp://239.1.2.3:5000 @7", "added udp://239.1.2.3:5000 @9"}},
        ChangeCase<IpInEntry>{"MovingToAnotherIndexIsNoChange",
                              {at(4, 7, "239.1.2.3", 5000)},
                              {at(9, 7, "239.1.2.3", 5000), unused(4)},
                              {}},
        ChangeCase<IpInEntry>{
            "RemovalsInOldOrderBeforeAdditions",
            {at(2, 1, "239.0.0.2", 1), at(5, 2, "239.0.0.5", 1)},
            {unused(2), unused(5), at(0, 3, "239.0.0.1", 1)},
            {"removed udp://239.0.0.2:1 @1", "removed udp://239.0.0.5:1 @2", "added udp://239.0.0.1:1 @3"}},
        ChangeCase<IpInEntry>{"AdditionsInTableOrder",
                              {},
                              {at(1, 1, "239.0.0.3", 1), at(0, 2, "239.0.0.9", 1)},
                              {"added udp://239.0.0.9:1 @2", "added udp://239.0.0.3:1 @1"}},
        ChangeCase<IpInEntry>{"SortedTableReportsOnlyTheChangedEntry",
                              {at(0, 1, "239.0.0.1", 1), at(1, 2, "239.0.0.3", 1), at(2, 3, "239.0.0.5", 1)},
                              {at(1, 2, "239.0.0.4", 1)},
                              {"removed udp://239.0.0.3:1 @2", "added udp://239.0.0.4:1 @2"}},
        // Out of address order: an unchanged entry must not look removed and
        // added again, which would restart its stream.
        ChangeCase<IpInEntry>{"UnsortedTableReportsOnlyTheAddedEntry",
                              {at(0, 1, "239.0.0.9", 1), at(1, 2, "239.0.0.3", 1)},
                              {at(2, 3, "239.0.0.5", 1)},
                              {"added udp://239.0.0.5:1 @3"}},
        ChangeCase<IpInEntry>{"UnsortedTableReportsOnlyTheRemovedEntry",
                              {at(0, 1, "239.0.0.9", 1), at(1, 2, "239.0.0.3", 1), at(2, 3, "239.0.0.5", 1)},
                              {unused(0)},
                              {"removed udp://239.0.0.9:1 @1"}},
        ChangeCase<IpInEntry>{"TwoEqualEntriesComingIntoUseSendOneAddition",
                              {},
                              {at(2, 7, "239.1.2.3", 5000), at(3, 7, "239.1.2.3", 5000)},
                              {"added udp://239.1.2.3:5000 @7"}},
        ChangeCase<IpInEntry>{"OneOfTwoEqualEntriesLeavingUseSendsNothing",
                              {at(2, 7, "239.1.2.3", 5000), at(3, 7, "239.1.2.3", 5000)},
                              {unused(2)},
                              {}}),
    Orv::Testing::caseName);

// Throws at the first event it is handed, then records like RecordingConsumer.
class FailingOnceConsumer : public IFPGAEventConsumer {
public:
    // The recorder keeps a reference to the journal, so the journal must outlive this consumer.
    explicit FailingOnceConsumer(Journal& journal)
        : m_Recorder(journal)
    {
    }

    // The event is owned by the parameter and is destroyed when the throw leaves, so a later
    // delivery needs a new event from the monitor.
    void handleEvent(std::unique_ptr<FPGAMonEvent> event) override
    {
        if (!m_Failed) {
            // Set before the throw; otherwise each later call would fail as well and the second
            // check could not succeed.
            m_Failed = true;
            throw Orv::CppUtil::IOError("the consumer failed", __FILE__, __LINE__);
        }
        m_Recorder.handleEvent(std::move(event));
    }

private:
    RecordingConsumer m_Recorder;
    bool m_Failed = false;
};

// The monitor may take over the new table as its last copy only once the consumer has accepted the
// events. If it did so earlier, the addition lost in the first check would never be sent.
TEST(IpLutMonitorTest, AnErrorFromTheConsumerKeepsTheLastCopy)
{
    TempDevice tsio(TsioSize);
    Journal journal;
    FailingOnceConsumer consumer(journal);
    IpLutMonitor monitor(std::make_shared<Orv::Pci::PciIf>(tsio.path(), TsioSize, 0), consumer);
    tsio.writeIpLutEntry(4, IpInEntry(7, "239.1.2.3", 5000));

    // The error comes out of the check itself, so the caller learns of it, and nothing has reached
    // the journal yet.
    EXPECT_THROW(monitor.checkForChanges(NeverStop), Orv::CppUtil::IOError);
    // The table is the same as in the failed check; the entry still counts as new because the last
    // copy was kept.
    monitor.checkForChanges(NeverStop);

    EXPECT_THAT(journal.lines(), ElementsAre("added udp://239.1.2.3:5000 @7")) << "the change is sent again";
}

// A device error must reach the caller as PciError and must not pass for an empty table or a
// change.
TEST(IpLutMonitorTest, AnErrorOfTheDeviceLeavesTheCheck)
{
    TempDevice tsio(TsioSize);
    Journal journal;
    RecordingConsumer consumer(journal);
    // The test keeps its own share of the device so that it can close it under the monitor.
    auto device = std::make_shared<Orv::Pci::PciIf>(tsio.path(), TsioSize, 0);
    IpLutMonitor monitor(device, consumer);
    // Closed only after the monitor is made, so that the failure falls in the check and not in the
    // construction.
    device->close();

    EXPECT_THROW(monitor.checkForChanges(NeverStop), Orv::Pci::PciError);
    EXPECT_THAT(journal.lines(), IsEmpty());
}

}  // namespace
}  // namespace Orv::Utils
