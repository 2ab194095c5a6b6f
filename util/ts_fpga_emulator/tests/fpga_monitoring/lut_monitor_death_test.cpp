/*
 * Checks that making an IpLutMonitor without a device ends the process with the assertion on
 * m_DevMem, matching its text and source path but accepting any line number.
 */
#include <memory>

#include <gtest/gtest.h>

#include "fpga_monitoring/iplut_monitor.h"

#include "journal.h"
#include "recording_consumer.h"

namespace Orv::Utils {
namespace {

TEST(LutMonitorDeathTest, RefusesAMissingDevice)
{
    Testing::Journal journal;
    Testing::RecordingConsumer consumer(journal);
    EXPECT_DEATH(IpLutMonitor(nullptr, consumer),
                 "Assertion failed: \\[static_cast<bool>\\(m_DevMem\\)\\] \nat:"
                 "\\.\\./util/ts_fpga_emulator/src/fpga_monitoring/lut_monitor\\.h:[0-9]+\n");
}

}  // namespace
}  // namespace Orv::Utils
