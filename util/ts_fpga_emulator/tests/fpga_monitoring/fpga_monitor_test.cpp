/*
 * Runs FPGAMonitor's thread over fake table monitors and checks the order of polling, shutdown and
 * error handling. Log lines, checks and destructions all go into one journal, so a test can
 * compare their order across threads. Tests wait for a journal line to know how far the thread has
 * come, then destroy the monitor and read the journal once the thread has been joined.
 */
#include "fpga_monitoring/fpga_monitor.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "orv/cpp_utils/errors.h"
#include "orv/logging/logsystem.h"
#include "orv/userspace_drivers/drivers/vek/vek_platform.h"
#include "orv/userspace_drivers/interfaces/pci/pciif.h"
#include "orv/userspace_drivers/testsupport/temp_device.h"

#include "fpga_monitoring/fpga_event_consumer.h"
#include "fpga_monitoring/lut_monitor.h"

#include "journal.h"
#include "monitor_test_support.h"

namespace Orv::Utils {
namespace {

using ::testing::AnyOf;
using ::testing::ElementsAre;
using Testing::Journal;

const char* const EnterLine = "Enter the main thread of FPGAMonitor";
const char* const DestroyLine = "Destroy FPGAMonitor";
const char* const ExitLine = "Exit the main thread of FPGAMonitor";
const char* const JoinedLine = "Joined with FPGAMonitor thread";

// The fakes below send no events; this only satisfies the constructor of LutMonitor.
class NoConsumer : public IFPGAEventConsumer {
public:
    void handleEvent(std::unique_ptr<FPGAMonEvent>) override {}
};

// Journals "check <name>" for each call and "destroy <name>" when it dies;
// onCheck runs inside each call.
class FakeLutMonitor : public LutMonitor {
public:
    // The journal is kept by reference and written to even in the destructor, so it must outlive
    // every fake.
    FakeLutMonitor(std::shared_ptr<Orv::Drivers::IMemIf> devMem, IFPGAEventConsumer& consumer, std::string name,
                   Journal& journal, std::function<void()> onCheck)
        : LutMonitor(std::move(devMem), consumer)
        , m_Name(std::move(name))
        , m_Journal(journal)
        , m_OnCheck(std::move(onCheck))
    {
    }

    ~FakeLutMonitor() override { m_Journal.add("destroy " + m_Name); }

    void checkForChanges(const std::atomic<bool>& /*stop*/) override
    {
        // Journalled before the hook runs, so a check whose hook blocks or throws still leaves its
        // line.
        m_Journal.add("check " + m_Name);
        // Calling an empty std::function throws std::bad_function_call, and the "pid" fake is
        // always built without a hook.
        if (m_OnCheck) {
            m_OnCheck();
        }
    }

private:
    std::string m_Name;
    Journal& m_Journal;
    std::function<void()> m_OnCheck;
};

class FPGAMonitorTest : public ::testing::Test {
protected:
    void SetUp() override { Testing::journalTheLog(m_Journal); }
    // gtest calls this before the fixture's members are destroyed, so the log system is replaced
    // while m_Journal still exists.
    void TearDown() override { Orv::Log::setLogsystem(nullptr); }

    // The list order, "ip" before "pid", is the order the tests expect for both checks and
    // destruction. The hook goes to the "ip" fake alone and runs on the monitor's thread.
    std::vector<std::unique_ptr<LutMonitor>> monitors(const std::function<void()>& onIpCheck = {})
    {
        std::vector<std::unique_ptr<LutMonitor>> list;
        list.push_back(std::make_unique<FakeLutMonitor>(m_Mem, m_Consumer, "ip", m_Journal, onIpCheck));
        list.push_back(std::make_unique<FakeLutMonitor>(m_Mem, m_Consumer, "pid", m_Journal, nullptr));
        return list;
    }

    // The journal without the calls of the monitors' checks.
    std::vector<std::string> linesWithoutChecks() const
    {
        std::vector<std::string> lines;
        for (const std::string& line : m_Journal.lines()) {
            // rfind with position 0 matches only at the start of the line: "check ip" is dropped,
            // "destroy ip" stays. How many checks run before a shutdown depends on timing, so only
            // the other lines can be compared as a fixed sequence.
            if (line.rfind("check ", 0) != 0) {
                lines.push_back(line);
            }
        }
        return lines;
    }

    Orv::Testing::TempDevice m_Device{Orv::Drivers::Vek::getTsioDeviceMemSize()};
    std::shared_ptr<Orv::Drivers::IMemIf> m_Mem =
        std::make_shared<Orv::Pci::PciIf>(m_Device.path(), Orv::Drivers::Vek::getTsioDeviceMemSize(), 0);
    NoConsumer m_Consumer;
    Journal m_Journal;
};

TEST_F(FPGAMonitorTest, PollsEveryMonitorInItsOrderEachCycle)
{
    {
        FPGAMonitor monitor(monitors(), Testing::unexpectedFatalError);
        // Three "check pid" lines mean at least three full cycles. Leaving the scope then ends the
        // thread, so the journal no longer grows while it is examined.
        ASSERT_TRUE(m_Journal.waitForCount("check pid", 3));
    }
    std::vector<std::string> checks;
    for (const std::string& line : m_Journal.lines()) {
        if (line.rfind("check ", 0) == 0) {
            checks.push_back(line);
        }
    }
    // Each cycle adds two lines, so a stop between the two checks would leave an odd count, such
    // as 7 after three full cycles. An even count also keeps checks[i + 1] within range.
    ASSERT_EQ(checks.size() % 2, 0U) << "a cycle is never cut short";
    for (std::size_t i = 0; i < checks.size(); i += 2) {
        EXPECT_EQ(checks[i], "check ip");
        EXPECT_EQ(checks[i + 1], "check pid");
    }
}

TEST_F(FPGAMonitorTest, JoinsItsThreadBeforeItDestroysTheMonitorsIpFirst)
{
    {
        FPGAMonitor monitor(monitors(), Testing::unexpectedFatalError);
        // Waiting for a check makes sure the thread has logged its start before destruction
        // begins, which fixes the position of EnterLine ahead of DestroyLine.
        ASSERT_TRUE(m_Journal.waitForCount("check pid", 1));
    }
    EXPECT_THAT(linesWithoutChecks(), ElementsAre("logger fpga_monitor.h::Orv::Utils::FPGAMonitor", EnterLine,
                                                  DestroyLine, ExitLine, JoinedLine, "destroy ip", "destroy pid"));
    EXPECT_EQ(m_Journal.lines().back(), "destroy pid") << "no check after the monitors died";
}

TEST_F(FPGAMonitorTest, DestroyedAtOnceStillLogsTheThreadsWholeLife)
{
    {
        FPGAMonitor monitor(monitors(), Testing::unexpectedFatalError);
    }
    const std::vector<std::string> lines = linesWithoutChecks();
    // Nothing waits for the thread here, so its first line and the destructor's may come in either
    // order. The logger line in front is skipped; everything from ExitLine on has one order.
    EXPECT_THAT(std::vector<std::string>(lines.begin() + 1, lines.end()),
                AnyOf(ElementsAre(EnterLine, DestroyLine, ExitLine, JoinedLine, "destroy ip", "destroy pid"),
                      ElementsAre(DestroyLine, EnterLine, ExitLine, JoinedLine, "destroy ip", "destroy pid")));
}

TEST_F(FPGAMonitorTest, DestructionWaitsForTheCheckInProgress)
{
    std::promise<void> checkEntered;
    std::promise<void> releaseCheck;
    std::shared_future<void> released = releaseCheck.get_future().share();
    bool first = true;
    auto monitor = std::make_unique<FPGAMonitor>(monitors([&] {
                                                     // Only the first check blocks. Later cycles call the
                                                     // hook again, and a second set_value on the same
                                                     // promise would throw std::future_error.
                                                     if (std::exchange(first, false)) {
                                                         checkEntered.set_value();
                                                         released.wait();
                                                     }
                                                 }),
                                                 Testing::unexpectedFatalError);
    checkEntered.get_future().wait();
    // Destruction blocks until the held check returns, so it runs on another thread while this one
    // observes and then releases the check. The future from std::async also waits in its own
    // destructor, so leaving the test before the release would hang.
    std::future<void> destroyed = std::async(std::launch::async, [&] { monitor.reset(); });
    EXPECT_TRUE(m_Journal.waitForCount(DestroyLine, 1));  // no ASSERT: the held check must be released
    EXPECT_EQ(Journal::countOf(m_Journal.lines(), "destroy ip"), 0U) << "the held check's monitor is still alive";
    releaseCheck.set_value();
    // Returns once the monitor is fully destroyed, so the journal is complete for the last
    // comparison.
    destroyed.get();
    EXPECT_EQ(linesWithoutChecks().back(), "destroy pid");
}

using FPGAMonitorDeathTest = FPGAMonitorTest;

// gtest runs suites whose names end in DeathTest before the others, so this one forks before the
// other tests have started monitor threads.
TEST_F(FPGAMonitorDeathTest, RefusesAnEmptyListOfMonitors)
{
    EXPECT_DEATH(FPGAMonitor({}, Testing::unexpectedFatalError),
                 "Assertion failed: \\[!m_LutMonitors\\.empty\\(\\)\\] .*"
                 "at:\\.\\./util/ts_fpga_emulator/src/fpga_monitoring/fpga_monitor\\.cpp:[0-9]+\n");
}

// The owner decides what becomes of the process; the monitor thread ends.
TEST_F(FPGAMonitorTest, AnErrorLeavingACheckGoesToTheFatalErrorHandlerOnce)
{
    {
        FPGAMonitor monitor(monitors([] { throw Orv::CppUtil::IOError("the table went away", __FILE__, __LINE__); }),
                            [&](const std::exception& error) { m_Journal.add(std::string("fatal ") + error.what()); });
        // The thread ends by itself after the error, so waiting for ExitLine puts it before
        // DestroyLine, the reverse of a normal shutdown.
        ASSERT_TRUE(m_Journal.waitForCount(ExitLine, 1));
    }
    // The whole journal is compared, checks included: the single "check ip" with no "check pid"
    // shows that the error ends the cycle at once and that no further cycle starts.
    EXPECT_THAT(m_Journal.lines(), ElementsAre("logger fpga_monitor.h::Orv::Utils::FPGAMonitor", EnterLine, "check ip",
                                               ::testing::StartsWith("fatal IOErrorr: the table went away"), ExitLine,
                                               DestroyLine, JoinedLine, "destroy ip", "destroy pid"));
}

}  // namespace
}  // namespace Orv::Utils
