// The emulator under a table that never rests: inputs and routes churning
// while streams play, and PID LUT entries rewritten at full speed.
#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "orv/testsupport/case_name.h"
#include "orv/testsupport/wait_until.h"
#include "orv/userspace_drivers/drivers/vek/ts/pidlutentry.h"

#include "app_test_support.h"
#include "stress_test.h"

namespace {

using Orv::Drivers::Vek::PidLutEntry;
using namespace std::chrono_literals;

struct ChurnCase {
    const char* name;
    bool paced;
};

class ChurnTest : public StressTest, public ::testing::WithParamInterface<ChurnCase> {
protected:
    static constexpr uint32_t Inputs = 8;
    static constexpr uint32_t RouteEntries = 32;

    // One to four random changes of inputs and routes, then a pause of up to
    // 2 ms so that the monitor sees settled tables between the bursts.
    void churnStep(std::mt19937& random)
    {
        static const uint32_t Pids[] = {0x100, 0x101, 0x102};
        for (uint32_t change = random() % 4; change < 4; ++change) {
            const uint32_t input = random() % Inputs;
            const uint32_t entry = random() % RouteEntries;
            switch (random() % 4) {
            case 0:
                addInput(input);
                break;
            case 1:
                removeInput(input);
                break;
            case 2:
                m_Tarquel.addRoute(entry, tsiidxOf(input), Pids[random() % 3]);
                break;
            default:
                removeRoute(entry);
                break;
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 2000));
    }

    // Empties both tables, inputs first so that no route waits for a paced
    // stream, and waits until the emulator has handled it all: a marker entry
    // written after the clearing of each table is reported after the
    // removals before it.
    void clearTablesAndSettle()
    {
        constexpr uint32_t Marker = 200;
        for (uint32_t input = 0; input < Inputs; ++input) {
            removeInput(input);
        }
        m_Tarquel.addInput(Marker, Marker);
        ASSERT_TRUE(waitForOutput("Detected added input TS: " + uriOf(Marker), deadline(10s)));
        for (uint32_t entry = 0; entry < RouteEntries; ++entry) {
            removeRoute(entry);
        }
        m_Tarquel.addRoute(Marker, Marker, 8000);
        ASSERT_TRUE(waitForOutput("Detected added CPU route of PID 8000 from TSIIDX 200", deadline(10s)));
    }
};

// Max-rate streams write into /dev/null: five seconds of them would fill a
// disk. Streams are made, routed, finished and destroyed all the time; at the
// end, with the tables empty, every stream thread must have been joined.
// Paced streams hold up every route change of theirs for a release batch, so
// there the monitor falls behind the writer by design.
TEST_P(ChurnTest, LeavesNoThreadBehindAndEndsInOrder)
{
    m_Data = "/dev/null";
    const std::string ts = writeTs("churn.ts", 3000);
    std::vector<std::string> args;
    if (GetParam().paced) {
        args.push_back("-m");
    }
    for (uint32_t input = 0; input < Inputs; ++input) {
        args.push_back(pair(uriOf(input), ts));
    }
    startReady(args);
    const int idleThreads = threadCount();
    std::mt19937 random(12345);
    startWriter([&] { churnStep(random); });
    std::this_thread::sleep_for(5s);  // the length of the churn, not a wait for anything
    stopWriter();
    ASSERT_TRUE(m_Tarquel.running()) << m_Tarquel.standardError();
    // A slow build may never see a settled table while the writer runs; one
    // input seen before the clearing makes its removal an event either way.
    addInput(0);
    ASSERT_TRUE(waitForOutput("Detected added input TS: " + uriOf(0), deadline(10s)));
    clearTablesAndSettle();
    EXPECT_TRUE(Orv::Testing::waitUntil([&] { return threadCount() == idleThreads; }, deadline(10s)))
        << threadCount() << " threads, " << idleThreads << " when idle";
    const std::string log = m_Tarquel.standardOutput();
    EXPECT_THAT(log, ::testing::HasSubstr("Detected removed input TS"));
    EXPECT_THAT(log, ::testing::Not(::testing::HasSubstr("] [error] ")));
    expectOrderlyEndAfter(SIGTERM, deadline(5s));
    expectExitLineLast();
    EXPECT_EQ(m_Tarquel.standardError(), Orv::Testing::signalMessage(SIGTERM));
}

INSTANTIATE_TEST_SUITE_P(Modes, ChurnTest, ::testing::Values(ChurnCase{"MaxRate", false}, ChurnCase{"PcrPaced", true}),
                         Orv::Testing::caseName);

class FlappingTableTest : public StressTest {
protected:
    static constexpr uint32_t Entries = 3;

    static uint32_t pidOf(uint32_t entry) { return 0x100 + entry; }

    // Entry by entry through four states that differ in the route word only,
    // so that every word written leaves a state of the four in the table: a
    // CPU route, the same with another filter, an output route only, unused.
    void flap(uint32_t step)
    {
        const uint32_t entry = step % Entries;
        const uint32_t tsiidx = tsiidxOf(1);
        switch (step / Entries % 4) {
        case 0:
            m_Tarquel.router().writePidLutEntry(entry, PidLutEntry(tsiidx, pidOf(entry), 1, 1, false, true));
            break;
        case 1:
            m_Tarquel.router().writePidLutEntry(entry, PidLutEntry(tsiidx, pidOf(entry), 1, 2, false, true));
            break;
        case 2:
            m_Tarquel.router().writePidLutEntry(entry, PidLutEntry(tsiidx, pidOf(entry), 1, 1, true, false));
            break;
        default:
            removeRoute(entry);
            break;
        }
    }

    size_t routeEventCount() const
    {
        size_t count = 0;
        for (const auto& [route, events] : routeEventsInLog()) {
            count += events.size();
        }
        return count;
    }
};

// Whatever moments the snapshots catch, a route can only be seen added when
// it was not routed, and removed when it was: per PID the events alternate,
// beginning with an addition, and name only the PIDs that the table held.
// The monitor thread, retrying snapshots that never settle, must still let
// SIGTERM end the program (within a second on a quiet machine; the deadline
// is generous).
TEST_F(FlappingTableTest, ReportsOnlyStatesTheTableHeldAndStillEndsOnSigterm)
{
    startReady({pair(uriOf(1), writeTs("a.ts", 100))});
    uint32_t step = 0;
    startWriter([&] { flap(step++); });
    ASSERT_TRUE(Orv::Testing::waitUntil([&] { return routeEventCount() >= 20; }, deadline(20s)))
        << routeEventCount() << " route events";
    expectOrderlyEndAfter(SIGTERM, deadline(5s));
    stopWriter();
    for (const auto& [route, events] : routeEventsInLog()) {
        const auto& [tsiidx, pid] = route;
        EXPECT_EQ(tsiidx, tsiidxOf(1));
        EXPECT_GE(pid, pidOf(0));
        EXPECT_LT(pid, pidOf(Entries));
        for (size_t k = 0; k < events.size(); ++k) {
            ASSERT_EQ(events[k], k % 2 == 0) << "event " << k << " of PID " << pid;
        }
    }
}

}  // namespace
