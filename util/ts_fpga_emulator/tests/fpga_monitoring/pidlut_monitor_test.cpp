/*
 * Checks which CPU route events a PidLutMonitor sends when the PID table in a temporary router
 * device changes. Entries count only while their CPU route flag is set; those with just an output
 * route must stay silent. The parameterized suite runs before-and-after tables through the helper
 * shared with the IP table tests, and RecordingConsumer turns events into the lines compared. A
 * single test covers the two banks of the table, where the select word decides which one is
 * watched.
 */
#include "fpga_monitoring/pidlut_monitor.h"

#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "orv/testsupport/case_name.h"
#include "orv/userspace_drivers/drivers/vek/ts/pidlutentry.h"
#include "orv/userspace_drivers/drivers/vek/vek_platform.h"
#include "orv/userspace_drivers/interfaces/pci/pciif.h"
#include "orv/userspace_drivers/testsupport/temp_device.h"

#include "change_case.h"
#include "journal.h"
#include "monitor_test_support.h"
#include "recording_consumer.h"

namespace Orv::Utils {
namespace {

using Orv::Drivers::Vek::PidLutEntry;
using Testing::ChangeCase;
using ::testing::ElementsAre;
using Testing::FpgaMemory;
using Testing::Journal;
using Testing::NeverStop;
using Testing::RecordingConsumer;
using Testing::TempDevice;

// The same size is used for the temporary file and for its mapping, so both cover the same range.
const uint32_t RouterSize = Orv::Drivers::Vek::getRouterDeviceMemSize();

using PidSlot = Testing::Slot<PidLutEntry>;

// An entry routed to the CPU only.
PidSlot cpu(uint32_t index, uint32_t tsiIdx, uint32_t pid)
{
    // The last two arguments are the output route and the CPU route, in that order. pidIdx is
    // fixed at 1, so cases that vary it use entry() instead.
    return {index, PidLutEntry(tsiIdx, pid, 1, false, true)};
}

// Spells out each field, for cases about the ones an event doesn't show. Events carry only tsiIdx
// and pid, so a change of pidIdx, filtIdx or outRoute appears as a removal and an addition with
// the same numbers.
PidSlot entry(uint32_t index, uint32_t tsiIdx, uint32_t pid, uint32_t pidIdx, uint32_t filtIdx, bool outRoute,
              bool cpuRoute)
{
    return {index, PidLutEntry(tsiIdx, pid, pidIdx, filtIdx, outRoute, cpuRoute)};
}

// A default-made entry has no CPU route to report, so writing it over an index takes the route
// there out of use.
PidSlot unused(uint32_t index)
{
    return {index, PidLutEntry()};
}

class PidLutMonitorChangeTest : public ::testing::TestWithParam<ChangeCase<PidLutEntry>> {};

// Works on the entries that have a CPU route, before and after: what is missing now is removed
// first, then what is new is added. Setting the flag on an existing entry is therefore an addition
// and clearing it a removal, even though the entry stays in the table.
TEST_P(PidLutMonitorChangeTest, ReportsTheChangeOfCpuRoutesOnceRemovalsFirst)
{
    Testing::expectChangeReported<PidLutMonitor>(RouterSize, GetParam(),
                                                 [](FpgaMemory& device, uint32_t index, const PidLutEntry& pidEntry) {
                                                     // Writes by index without naming a bank; the bank
                                                     // test below uses the overload that takes one.
                                                     device.writePidLutEntry(index, pidEntry);
                                                 });
}

// Each case gives its name, the table before, the entries then written and the expected lines.
// Whole entries are compared, not just the TSIIDX and PID: changing pidIdx from 1 to 2 under the
// CPU route gives "cpu removed 7/256" and then "cpu added 7/256". The same kind of change with
// only the output route set gives nothing, as in OutputOnlyEntryChanges. LastEntryAndHighestValues
// covers the upper ends, with PID 8191 being the highest that 13 bits can hold.
INSTANTIATE_TEST_SUITE_P(
    Changes, PidLutMonitorChangeTest,
    ::testing::Values(
        ChangeCase<PidLutEntry>{"CpuRouteComesIntoUse", {}, {cpu(3, 7, 256)}, {"cpu added 7/256"}},
        ChangeCase<PidLutEntry>{"CpuRouteLeavesUse", {cpu(3, 7, 256)}, {unused(3)}, {"cpu removed 7/256"}},
        ChangeCase<PidLutEntry>{"LastEntryAndHighestValues", {}, {cpu(2047, 255, 8191)}, {"cpu added 255/8191"}},
        ChangeCase<PidLutEntry>{"CpuRouteSetBesideTheOutputRoute",
                                {entry(3, 7, 256, 1, 255, true, false)},
                                {entry(3, 7, 256, 1, 255, true, true)},
                                {"cpu added 7/256"}},
        ChangeCase<PidLutEntry>{"CpuRouteClearedWhileTheOutputRouteStays",
                                {entry(3, 7, 256, 1, 255, true, true)},
                                {entry(3, 7, 256, 1, 255, true, false)},
                                {"cpu removed 7/256"}},
        ChangeCase<PidLutEntry>{
            "PidChanges", {cpu(3, 7, 256)}, {cpu(3, 7, 257)}, {"cpu removed 7/256", "cpu added 7/257"}},
        ChangeCase<PidLutEntry>{
            "TsiidxChanges", {cpu(3, 7, 256)}, {cpu(3, 8, 256)}, {"cpu removed 7/256", "cpu added 8/256"}},
        ChangeCase<PidLutEntry>{"PididxChangesUnderTheCpuRoute",
                                {cpu(3, 7, 256)},
                                {entry(3, 7, 256, 2, 255, false, true)},
                                {"cpu removed 7/256", "cpu added 7/256"}},
        ChangeCase<PidLutEntry>{"FiltidxChangesUnderTheCpuRoute",
                                {cpu(3, 7, 256)},
                                {entry(3, 7, 256, 1, 3, false, true)},
                                {"cpu removed 7/256", "cpu added 7/256"}},
        ChangeCase<PidLutEntry>{"OutputRouteChangesUnderTheCpuRoute",
                                {cpu(3, 7, 256)},
                                {entry(3, 7, 256, 1, 255, true, true)},
                                {"cpu removed 7/256", "cpu added 7/256"}},
        ChangeCase<PidLutEntry>{"OutputOnlyEntryComesIntoUse", {}, {entry(3, 7, 256, 1, 255, true, false)}, {}},
        ChangeCase<PidLutEntry>{"OutputOnlyEntryChanges",
                                {entry(3, 7, 256, 1, 255, true, false)},
                                {entry(3, 7, 300, 5, 2, true, false)},
                                {}},
        ChangeCase<PidLutEntry>{"OutputOnlyEntryLeavesUse", {entry(3, 7, 256, 1, 255, true, false)}, {unused(3)}, {}},
        ChangeCase<PidLutEntry>{"RemovalsInOldOrderBeforeAdditions",
                                {cpu(1, 1, 100), cpu(6, 2, 200)},
                                {unused(1), unused(6), cpu(0, 3, 300)},
                                {"cpu removed 1/100", "cpu removed 2/200", "cpu added 3/300"}},
        // Out of (TSIIDX, PID) order: unchanged routes must not flicker.
        ChangeCase<PidLutEntry>{"UnsortedTableReportsOnlyTheAddedRoute",
                                {cpu(0, 9, 100), cpu(1, 2, 100)},
                                {cpu(2, 5, 100)},
                                {"cpu added 5/100"}},
        ChangeCase<PidLutEntry>{"UnsortedTableReportsOnlyTheRemovedRoute",
                                {cpu(0, 9, 100), cpu(1, 2, 100), cpu(2, 5, 100)},
                                {unused(0)},
                                {"cpu removed 9/100"}},
        // The entries behind a removed one move up a place and are still found.
        ChangeCase<PidLutEntry>{"EntriesBehindARemovedOneAreNotReported",
                                {cpu(1, 1, 100), cpu(2, 1, 101), cpu(3, 1, 102)},
                                {unused(1)},
                                {"cpu removed 1/100"}},
        // An entry counts as present while an equal one is left in the table.
        ChangeCase<PidLutEntry>{
            "OneOfTwoEqualEntriesLeavingUseSendsNothing", {cpu(0, 7, 256), cpu(1, 7, 256)}, {unused(1)}, {}},
        ChangeCase<PidLutEntry>{"EntryEqualToOneInUseSendsNothing", {cpu(0, 7, 256)}, {cpu(5, 7, 256)}, {}},
        // Equal entries are one route: the last to go sends the one removal.
        ChangeCase<PidLutEntry>{
            "TwoEqualEntriesComingIntoUseSendOneAddition", {}, {cpu(0, 7, 256), cpu(1, 7, 256)}, {"cpu added 7/256"}},
        ChangeCase<PidLutEntry>{"TwoEqualEntriesLeavingUseSendOneRemoval",
                                {cpu(0, 7, 256), cpu(1, 7, 256)},
                                {unused(0), unused(1)},
                                {"cpu removed 7/256"}},
        // Unequal entries of one PID each come and go with their own event.
        ChangeCase<PidLutEntry>{"SecondRouteOfAPidIsAddedOnItsOwn",
                                {cpu(1, 7, 256)},
                                {entry(2, 7, 256, 2, 255, false, true)},
                                {"cpu added 7/256"}},
        ChangeCase<PidLutEntry>{"OneOfTwoRoutesOfAPidLeavingUseIsRemoved",
                                {cpu(1, 7, 256), entry(2, 7, 256, 2, 255, false, true)},
                                {unused(1)},
                                {"cpu removed 7/256"}}),
    Orv::Testing::caseName);

// A bank switch must look to the consumer like any other change of the table: routes found only in
// the old bank go, and routes found only in the new one come.
TEST(PidLutMonitorTest, WatchesTheBankThatTheSelectWordNames)
{
    TempDevice router(RouterSize);
    Journal journal;
    RecordingConsumer consumer(journal);
    PidLutMonitor monitor(std::make_shared<Orv::Pci::PciIf>(router.path(), RouterSize, 0), consumer);
    // The first argument is the bank and the second the index. Both banks use index 3, so a mix-up
    // of banks would show as the wrong route and not as a missing one.
    router.writePidLutEntry(0, 3, PidLutEntry(7, 256, 1, false, true));
    // Written before the first check, yet it must not be reported while bank 0 is selected.
    router.writePidLutEntry(1, 3, PidLutEntry(8, 512, 1, false, true));

    monitor.checkForChanges(NeverStop);
    // Changes only which bank is selected; the entries of both banks stay as they were written.
    router.selectPidLutBank(1);
    monitor.checkForChanges(NeverStop);

    // The journal covers both checks. The first line comes from the first check on bank 0; the
    // other two come from the second, which compares bank 1 with the copy taken from bank 0: 7/256
    // is gone and 8/512 is new, removal first.
    EXPECT_THAT(journal.lines(), ElementsAre("cpu added 7/256", "cpu removed 7/256", "cpu added 8/512"));
}

}  // namespace
}  // namespace Orv::Utils
