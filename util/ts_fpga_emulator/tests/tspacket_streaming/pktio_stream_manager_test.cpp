/*
 * Drives a stream manager with hand-made monitor events and compares the lines it logs with
 * expected ones; where the log can't tell enough, the tests read the records that reached the
 * device. A test writes its events as plain values, which are turned into event objects and handed
 * over one by one, and a call that completes the table check follows. That call matters because
 * filter changes, joins and takeovers are expected only then, not at the single event. The manager
 * logs on the test's thread, so its lines have a fixed order, while the stream threads run on
 * their own and their results are polled for. The manager is given the dispatcher by reference and
 * has to be destroyed before it.
 */
#include "tspacket_streaming/pktio_stream_manager.h"

#include <pthread.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <limits>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fpga_monitoring/fpga_mon_event_cpu_pid_added.h"
#include "fpga_monitoring/fpga_mon_event_cpu_pid_removed.h"
#include "fpga_monitoring/fpga_mon_event_input_ts_added.h"
#include "fpga_monitoring/fpga_mon_event_input_ts_removed.h"
#include "orv/logging/testsupport/recording_logsystem.h"
#include "orv/testsupport/case_name.h"
#include "orv/testsupport/wait_until.h"
#include "ts_test_files.h"
#include "tspacket_streaming/packet_dispatcher.h"

namespace {

using namespace Orv::Testing;
using Orv::Utils::FPGAMonEvent;
using Orv::Utils::PktioStreamManager;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

// UriA and UriB lead to packet files in the fixture's list. UriUnlisted has no entry there, so an
// input with it is logged but gets no stream.
const std::string UriA = "udp://239.0.0.1:1000";
const std::string UriB = "udp://239.0.0.2:1000";
const std::string UriEmptyPath = "udp://239.0.0.9:1000";
const std::string UriUnlisted = "udp://10.0.0.1:5";

// One monitor event of a case: its code, and the URI or the PID it carries;
// or the end of a table check.
struct Ev {
    // Picks the event class in makeEvent(); it has no meaning when checkComplete is set.
    Orv::Utils::FPGAMonEventType type;
    std::string uri;
    uint32_t tsiidx;
    uint32_t pid;
    // Defaults to false so that the helpers below can leave it out and still describe an event.
    bool checkComplete = false;
};

// Its type is merely value-initialised. That does no harm, because handle() tests checkComplete
// first and never passes such an entry to makeEvent().
const Ev CheckComplete{{}, "", 0, 0, true};

// The four helpers fill the field that their event doesn't carry with 0 or an empty string;
// makeEvent() doesn't read it for that type.
Ev inputAdded(const std::string& uri, uint32_t tsiidx)
{
    return Ev{Orv::Utils::FPGAMonEventType::InputTSAdded, uri, tsiidx, 0};
}
Ev inputRemoved(const std::string& uri, uint32_t tsiidx)
{
    return Ev{Orv::Utils::FPGAMonEventType::InputTSRemoved, uri, tsiidx, 0};
}
Ev routeAdded(uint32_t tsiidx, uint32_t pid)
{
    return Ev{Orv::Utils::FPGAMonEventType::CPUPIDAdded, "", tsiidx, pid};
}
Ev routeRemoved(uint32_t tsiidx, uint32_t pid)
{
    return Ev{Orv::Utils::FPGAMonEventType::CPUPIDRemoved, "", tsiidx, pid};
}

// An event with a code that no event class has.
class UnknownEvent : public FPGAMonEvent {
public:
    UnknownEvent()
        : FPGAMonEvent(static_cast<Orv::Utils::FPGAMonEventType>(4))
    {
    }
};

// The caller owns the event and passes it on to handleEvent(). The switch has no default, so a
// compiler that checks switches over enums can point out an enumerator without a case.
std::unique_ptr<FPGAMonEvent> makeEvent(const Ev& ev)
{
    switch (ev.type) {
    case Orv::Utils::FPGAMonEventType::InputTSAdded:
        return std::make_unique<Orv::Utils::FPGAMonEvent_InputTSAdded>(ev.uri, ev.tsiidx);
    case Orv::Utils::FPGAMonEventType::InputTSRemoved:
        return std::make_unique<Orv::Utils::FPGAMonEvent_InputTSRemoved>(ev.uri, ev.tsiidx);
    case Orv::Utils::FPGAMonEventType::CPUPIDAdded:
        return std::make_unique<Orv::Utils::FPGAMonEvent_CPUPIDAdded>(ev.tsiidx, ev.pid);
    case Orv::Utils::FPGAMonEventType::CPUPIDRemoved:
        return std::make_unique<Orv::Utils::FPGAMonEvent_CPUPIDRemoved>(ev.tsiidx, ev.pid);
    }
    // Reached by a code that matches no case. The event then carries the code of UnknownEvent,
    // whatever number the Ev held.
    return std::make_unique<UnknownEvent>();
}

// This and the following builders repeat the logged text with the level in front, the form in
// which linesOf() returns it. A message reworded in the program has to be reworded here too, since
// the comparison is exact.
std::string addedInput(const std::string& uri, uint32_t tsiidx)
{
    return "info: Detected added input TS: " + uri + " @ TSIIDX " + std::to_string(tsiidx);
}
std::string removedInput(const std::string& uri, uint32_t tsiidx)
{
    return "info: Detected removed input TS: " + uri + " @ TSIIDX " + std::to_string(tsiidx);
}
std::string addedRoute(uint32_t tsiidx, uint32_t pid)
{
    return "info: Detected added CPU route of PID " + std::to_string(pid) + " from TSIIDX " + std::to_string(tsiidx);
}
std::string removedRoute(uint32_t tsiidx, uint32_t pid)
{
    return "info: Detected removed CPU route of PID " + std::to_string(pid) + " from TSIIDX " + std::to_string(tsiidx);
}
// Expected when the check is completed and not at the route event, so in the lists below it
// follows the last event line of its check. It names no TSIIDX: two streams that both get PID 100
// give two equal lines.
std::string routed(uint32_t pid)
{
    return "debug: Add PID " + std::to_string(pid) + " to stream";
}
std::string unrouted(uint32_t pid)
{
    return "debug: Remove PID " + std::to_string(pid) + " from stream";
}
// Names neither the file nor the TSIIDX, so a test that must know which file plays waits for the
// stream thread's closing line instead.
const std::string Created = "debug: Create PktioStreamIn";
// A stream logs both lines even if no route ever started its thread, as in
// RemovedInputDestroysItsStream, so the pair stands for one destroyed stream in either case.
const std::vector<std::string> Destroyed = {"debug: Destroy PktioStreamIn",
                                            "debug: Joined with PktioStreamIn streaming thread"};

// Lets a case put the two lines of Destroyed between lists of single lines. The parts are strung
// together in the order given, and an empty part adds nothing.
std::vector<std::string> join(std::vector<std::vector<std::string>> parts)
{
    std::vector<std::string> all;
    for (const std::vector<std::string>& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

class PktioStreamManagerTest : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        // Installed before the dispatcher and the manager are built, so that the lines of their
        // construction are recorded too; ClassesLogUnderTheirOwnNames looks one of them up.
        m_Sink = installRecordingLogsystem();
        m_Device = path("pktio");
        m_Dispatcher = std::make_unique<Orv::Utils::PacketDispatcher>(m_Device);
        std::vector<PacketBytes> packets;
        // PIDs 100 to 103 get one packet each, with serial = PID - 100: a route of PID 101 lets
        // through just serial 1. Routes of PIDs such as 200 match no packet and show in the log
        // alone.
        for (uint32_t serial = 0; serial < 4; ++serial) {
            packets.push_back(packetBytes(100 + serial, serial));
        }
        writeFile(path("a.ts"), packets);
        writeFile(path("b.ts"), packets);
        const Orv::Utils::UriFileList list{{UriA, path("a.ts")}, {UriB, path("b.ts")}, {UriEmptyPath, ""}};
        m_Manager = std::make_unique<PktioStreamManager>(*m_Dispatcher, Orv::Utils::StreamMode::MaxRate, list);
    }

    void TearDown() override
    {
        // Ends and joins the streams while the dispatcher they write to still exists, and before
        // the base class tears down. A test that has already reset the manager loses nothing, as a
        // second reset does nothing.
        m_Manager.reset();
        TempDirTest::TearDown();
    }

    // The lines that handling the events logged: those of the calling
    // thread; the stream threads' own lines are left out. The events are
    // those of one table check unless CheckComplete divides them.
    std::vector<std::string> handle(const std::vector<Ev>& events)
    {
        // This thread has logged before, in SetUp() and in earlier calls of handle(). Counting
        // those lines first lets the result start at the first new one: with 3 lines before and 8
        // after, the last 5 are returned.
        const size_t before = m_Sink->linesOf(std::this_thread::get_id()).size();
        for (const Ev& ev : events) {
            if (ev.checkComplete) {
                m_Manager->handleCheckComplete();
            } else {
                m_Manager->handleEvent(makeEvent(ev));
            }
        }
        // The last check is completed here, so a list of events needs no CheckComplete at its end.
        m_Manager->handleCheckComplete();
        const std::vector<std::string> lines = m_Sink->linesOf(std::this_thread::get_id());
        return std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end());
    }

    // Takes the lines of the stream threads as well. Tests therefore ask for one thread's lines
    // where order matters, and count a single text where a stream thread logs it.
    std::shared_ptr<RecordingSink> m_Sink;
    std::string m_Device;
    // Declared before the manager: members are destroyed in reverse order, so the manager would go
    // first even without TearDown().
    std::unique_ptr<Orv::Utils::PacketDispatcher> m_Dispatcher;
    std::unique_ptr<PktioStreamManager> m_Manager;
};

struct SequenceCase {
    // Becomes part of the test's name, so it must be unique in its list and consist of letters,
    // digits and underscores.
    const char* name;
    std::vector<Ev> events;
    std::vector<std::string> lines;
};

class PktioStreamManagerSequenceTest : public PktioStreamManagerTest,
                                       public ::testing::WithParamInterface<SequenceCase> {};

TEST_P(PktioStreamManagerSequenceTest, LogsAndAppliesTheEventsInOrder)
{
    // Compares number and order as well as text, so one line too many fails the case just as a
    // missing one does.
    EXPECT_THAT(handle(GetParam().events), ElementsAreArray(GetParam().lines));
}

// In these lists the info lines, and Created for a free TSIIDX, come with their event. The end of
// the check brings the rest: Destroyed, then Created for a successor, then routed() by ascending
// TSIIDX and PID. A route that waited for its input is logged as added again when replayed; one
// still in force from an earlier stream is not. In RoutesStillInForceJoinTheReplay, PID 101 goes
// and 102 comes while the input is missing, so the replay logs just 102, but the filter gets 100
// and 102.
INSTANTIATE_TEST_SUITE_P(
    Sequences, PktioStreamManagerSequenceTest,
    ::testing::Values(
        SequenceCase{"InputWithoutFileQueuesItsRoutes",
                     {inputAdded(UriUnlisted, 1), routeAdded(1, 100)},
                     {addedInput(UriUnlisted, 1), addedRoute(1, 100)}},
        SequenceCase{"EmptyPathIsNoFile",
                     {inputAdded(UriEmptyPath, 1), routeAdded(1, 100)},
                     {addedInput(UriEmptyPath, 1), addedRoute(1, 100)}},
        SequenceCase{"UriIsMatchedAsPlainText", {inputAdded(UriA + "/", 1)}, {addedInput(UriA + "/", 1)}},
        SequenceCase{
            "RouteOfStreamIsApplied",
            {inputAdded(UriA, 1), routeAdded(1, 100), CheckComplete, routeRemoved(1, 100)},
            {addedInput(UriA, 1), Created, addedRoute(1, 100), routed(100), removedRoute(1, 100), unrouted(100)}},
        SequenceCase{"RouteBeforeInputIsReplayed",
                     {routeAdded(1, 100), inputAdded(UriA, 1)},
                     {addedRoute(1, 100), addedInput(UriA, 1), Created, addedRoute(1, 100), routed(100)}},
        // Nothing starts the stream's thread for a route that is gone.
        SequenceCase{"RouteAddedAndRemovedBeforeInputCancelOut",
                     {routeAdded(1, 100), routeRemoved(1, 100), inputAdded(UriA, 1)},
                     {addedRoute(1, 100), removedRoute(1, 100), addedInput(UriA, 1), Created}},
        SequenceCase{
            "RouteAddedTwiceBeforeInputIsReplayedOnce",
            {routeAdded(1, 100), routeAdded(1, 100), inputAdded(UriA, 1)},
            {addedRoute(1, 100), addedRoute(1, 100), addedInput(UriA, 1), Created, addedRoute(1, 100), routed(100)}},
        SequenceCase{
            "QueuedRoutesOfOtherTsiidxKeepTheirOrder",
            {routeAdded(2, 200), routeAdded(1, 100), routeAdded(2, 201), inputAdded(UriA, 1), inputAdded(UriB, 2)},
            {addedRoute(2, 200), addedRoute(1, 100), addedRoute(2, 201), addedInput(UriA, 1), Created,
             addedRoute(1, 100), addedInput(UriB, 2), Created, addedRoute(2, 200), addedRoute(2, 201), routed(100),
             routed(200), routed(201)}},
        SequenceCase{
            "RemovalWithoutStreamIsOnlyLogged", {inputRemoved(UriUnlisted, 1)}, {removedInput(UriUnlisted, 1)}},
        SequenceCase{"RemovedInputDestroysItsStream",
                     {inputAdded(UriA, 1), inputRemoved(UriA, 1), CheckComplete, routeAdded(1, 100)},
                     join({{addedInput(UriA, 1), Created, removedInput(UriA, 1)}, Destroyed, {addedRoute(1, 100)}})},
        // The routes stayed in the table, so no route event comes again.
        SequenceCase{"InputAddedAgainGetsTheRoutesStillInForce",
                     {inputAdded(UriA, 1), routeAdded(1, 100), CheckComplete, inputRemoved(UriA, 1), CheckComplete,
                      inputAdded(UriA, 1)},
                     join({{addedInput(UriA, 1), Created, addedRoute(1, 100), routed(100), removedInput(UriA, 1)},
                           Destroyed,
                           {addedInput(UriA, 1), Created, routed(100)}})},
        SequenceCase{"RoutesStillInForceJoinTheReplay",
                     {inputAdded(UriA, 1), routeAdded(1, 100), routeAdded(1, 101), CheckComplete, inputRemoved(UriA, 1),
                      CheckComplete, routeRemoved(1, 101), routeAdded(1, 102), inputAdded(UriA, 1)},
                     join({{addedInput(UriA, 1), Created, addedRoute(1, 100), addedRoute(1, 101), routed(100),
                            routed(101), removedInput(UriA, 1)},
                           Destroyed,
                           {removedRoute(1, 101), addedRoute(1, 102), addedInput(UriA, 1), Created, addedRoute(1, 102),
                            routed(100), routed(102)}})},
        SequenceCase{"RouteInForceAddedAgainWhileItsInputIsMissingIsReplayed",
                     {inputAdded(UriA, 1), routeAdded(1, 100), CheckComplete, inputRemoved(UriA, 1), CheckComplete,
                      routeAdded(1, 100), inputAdded(UriA, 1)},
                     join({{addedInput(UriA, 1), Created, addedRoute(1, 100), routed(100), removedInput(UriA, 1)},
                           Destroyed,
                           {addedRoute(1, 100), addedInput(UriA, 1), Created, addedRoute(1, 100), routed(100)}})},
        SequenceCase{"SecondInputOnATsiidxWithStreamIsIgnored",
                     {inputAdded(UriA, 1), inputAdded(UriB, 1), routeAdded(1, 100)},
                     {addedInput(UriA, 1), Created, addedInput(UriB, 1),
                      "warning: Ignoring added input TS: " + UriB +
                          " @ TSIIDX 1, which already has a stream for input TS: " + UriA,
                      addedRoute(1, 100), routed(100)}},
        SequenceCase{"RemovalOfTheIgnoredInputKeepsTheStream",
                     {inputAdded(UriA, 1), inputAdded(UriB, 1), inputRemoved(UriB, 1), routeAdded(1, 100)},
                     {addedInput(UriA, 1), Created, addedInput(UriB, 1),
                      "warning: Ignoring added input TS: " + UriB +
                          " @ TSIIDX 1, which already has a stream for input TS: " + UriA,
                      removedInput(UriB, 1), addedRoute(1, 100), routed(100)}},
        // Two entries route the PID (make before break): it stays routed
        // until the last one goes.
        SequenceCase{"DuplicateRouteHoldsUntilItsLastEntryGoes",
                     {inputAdded(UriA, 1), routeAdded(1, 100), routeAdded(1, 100), CheckComplete, routeRemoved(1, 100),
                      CheckComplete, routeRemoved(1, 100)},
                     {addedInput(UriA, 1), Created, addedRoute(1, 100), addedRoute(1, 100), routed(100),
                      removedRoute(1, 100), removedRoute(1, 100), unrouted(100)}},
        // An entry rewritten under its CPU route: removed and added in one
        // check, the PID never leaves the filter.
        SequenceCase{"RouteRewrittenInOneCheckIsNeverUnrouted",
                     {inputAdded(UriA, 1), routeAdded(1, 100), CheckComplete, routeRemoved(1, 100), routeAdded(1, 100)},
                     {addedInput(UriA, 1), Created, addedRoute(1, 100), routed(100), removedRoute(1, 100),
                      addedRoute(1, 100), routed(100)}},
        SequenceCase{"RouteRemovedInOneCheckLeavesWhenTheCheckIsComplete",
                     {inputAdded(UriA, 1), routeAdded(1, 100), CheckComplete, routeRemoved(1, 100), CheckComplete,
                      routeAdded(1, 100)},
                     {addedInput(UriA, 1), Created, addedRoute(1, 100), routed(100), removedRoute(1, 100),
                      unrouted(100), addedRoute(1, 100), routed(100)}},
        SequenceCase{"DuplicateInputPlaysOnUntilItsLastEntryGoes",
                     {inputAdded(UriA, 1), inputAdded(UriA, 1), routeAdded(1, 100), CheckComplete,
                      inputRemoved(UriA, 1), CheckComplete, inputRemoved(UriA, 1)},
                     join({{addedInput(UriA, 1), Created, addedInput(UriA, 1), addedRoute(1, 100), routed(100),
                            removedInput(UriA, 1), removedInput(UriA, 1)},
                           Destroyed})},
        // It starts once the removed input's stream has been joined.
        SequenceCase{"IgnoredInputTakesOverWithTheRoutesInForce",
                     {inputAdded(UriA, 1), inputAdded(UriB, 1), routeAdded(1, 101), routeAdded(1, 100), CheckComplete,
                      inputRemoved(UriA, 1)},
                     join({{addedInput(UriA, 1), Created, addedInput(UriB, 1),
                            "warning: Ignoring added input TS: " + UriB +
                                " @ TSIIDX 1, which already has a stream for input TS: " + UriA,
                            addedRoute(1, 101), addedRoute(1, 100), routed(100), routed(101), removedInput(UriA, 1)},
                           Destroyed,
                           {Created, routed(100), routed(101)}})},
        // An input that replaces the removed one in the same check starts once
        // the removed one's stream has been joined.
        SequenceCase{
            "InputAddedInTheCheckThatRemovedTheStreamStartsAfterItsJoin",
            {inputAdded(UriA, 1), routeAdded(1, 100), CheckComplete, inputRemoved(UriA, 1), inputAdded(UriB, 1)},
            join({{addedInput(UriA, 1), Created, addedRoute(1, 100), routed(100), removedInput(UriA, 1),
                   addedInput(UriB, 1)},
                  Destroyed,
                  {Created, routed(100)}})},
        SequenceCase{
            "InputWithoutFileDoesNotTakeOver",
            {inputAdded(UriA, 1), inputAdded(UriUnlisted, 1), CheckComplete, inputRemoved(UriA, 1)},
            join({{addedInput(UriA, 1), Created, addedInput(UriUnlisted, 1), removedInput(UriA, 1)}, Destroyed})},
        // Every stream that a check ends is told to stop before any is joined.
        SequenceCase{"InputsRemovedInOneCheckAreJoinedWhenItIsComplete",
                     {inputAdded(UriA, 1), inputAdded(UriB, 2), routeAdded(1, 100), routeAdded(2, 100), CheckComplete,
                      inputRemoved(UriA, 1), inputRemoved(UriB, 2)},
                     join({{addedInput(UriA, 1), Created, addedInput(UriB, 2), Created, addedRoute(1, 100),
                            addedRoute(2, 100), routed(100), routed(100), removedInput(UriA, 1), removedInput(UriB, 2)},
                           Destroyed,
                           Destroyed})},
        SequenceCase{"InputWithoutFileOnATsiidxWithStreamIsOnlyLogged",
                     {inputAdded(UriA, 1), inputAdded(UriUnlisted, 1), inputRemoved(UriUnlisted, 1)},
                     {addedInput(UriA, 1), Created, addedInput(UriUnlisted, 1), removedInput(UriUnlisted, 1)}},
        SequenceCase{
            "UnknownEventCodeHasNoEffect", {Ev{static_cast<Orv::Utils::FPGAMonEventType>(4), "", 1, 100}}, {}}),
    Orv::Testing::caseName);

// A route that flaps while its input is missing, or has no file, keeps one
// queued entry at most; the stream that comes gets the routes in force.
TEST_F(PktioStreamManagerTest, AFlappingRouteOfAMissingInputQueuesOnlyTheRoutesInForce)
{
    // PID 101 stays queued through the whole loop, as TSIIDX 1 has no input yet. The input on
    // TSIIDX 2 has no file, so routes of that TSIIDX are queued as well.
    handle({routeAdded(1, 101), inputAdded(UriUnlisted, 2)});
    // Repeated so that entries left behind by a removal, or doubled by an addition, would pile up
    // and break the counts.
    for (int flap = 0; flap < 100; ++flap) {
        handle({routeAdded(1, 100), routeAdded(2, 200)});
        // PIDs 101, 100 and 200 wait; after the removals below only 101 is left.
        EXPECT_EQ(m_Manager->queuedCpuRouteCount(), 3u);
        handle({routeRemoved(1, 100), routeRemoved(2, 200)});
        EXPECT_EQ(m_Manager->queuedCpuRouteCount(), 1u);
    }
    // The replay logs the routes in the order they were queued, 101 before 100, whereas the filter
    // gets them by ascending PID.
    EXPECT_THAT(handle({routeAdded(1, 100), inputAdded(UriA, 1)}),
                ElementsAre(addedRoute(1, 100), addedInput(UriA, 1), Created, addedRoute(1, 101), addedRoute(1, 100),
                            routed(100), routed(101)));
    EXPECT_EQ(m_Manager->queuedCpuRouteCount(), 0u);
}

// The replayed routes start the stream, whose records then reach the device.
TEST_F(PktioStreamManagerTest, ReplayedRouteStartsTheStream)
{
    // PIDs 101 and 103 belong to serials 1 and 3, so the packets before and between them have to
    // be filtered out.
    handle({routeAdded(5, 101), routeAdded(5, 103), inputAdded(UriA, 5)});
    const std::string end = "Stopping packet stream thread for TSIIDX 5 with file " + path("a.ts");
    // The stream's own thread writes the records, so the device is read only after that thread has
    // logged its end.
    ASSERT_TRUE(waitUntil([&] { return m_Sink->count(spdlog::level::debug, end) == 1; }));
    const std::vector<uint8_t> bytes = readBytes(m_Device);
    ASSERT_EQ(bytes.size(), 2 * RecordSize);
    // A record starts with four header bytes, the first holding the TSIIDX; the packet follows at
    // offset 4. Hence the offsets 4 and RecordSize + 4 for the two serials.
    EXPECT_EQ(bytes[0], 5);
    EXPECT_EQ(serialOf(&bytes[4]), 1u);
    EXPECT_EQ(serialOf(&bytes[RecordSize + 4]), 3u);
}

// However many routes a stream starts with, each holds from the file's first
// packet, which is of the PID announced last.
class PktioStreamStartTest : public PktioStreamManagerTest {
protected:
    static constexpr uint32_t Pids = 64;

    void SetUp() override
    {
        // The base class has already written a.ts and built the manager. The file can still be
        // replaced below, because no stream exists before the first input event.
        PktioStreamManagerTest::SetUp();
        std::vector<PacketBytes> packets;
        for (uint32_t serial = 0; serial < Pids; ++serial) {
            // PIDs run against the serials: serial 0 has PID 163 and serial 63 has PID 100.
            // routeAll() announces 163 last, so a stream that started before its final route would
            // lose the first packet of the file.
            packets.push_back(packetBytes(100 + Pids - 1 - serial, serial));
        }
        writeFile(path("a.ts"), packets);
    }

    bool streamEnded()
    {
        return m_Sink->count(spdlog::level::debug,
                             "Stopping packet stream thread for TSIIDX 1 with file " + path("a.ts")) == 1;
    }

    // A failed ASSERT here leaves this helper but not the test that called it, so the tests call
    // it as their last step.
    void expectEveryPacketInOrder()
    {
        ASSERT_TRUE(waitUntil([&] { return streamEnded(); }));
        const std::vector<uint8_t> bytes = readBytes(m_Device);
        ASSERT_EQ(bytes.size(), Pids * RecordSize);
        for (uint32_t serial = 0; serial < Pids; ++serial) {
            EXPECT_EQ(serialOf(&bytes[serial * RecordSize + 4]), serial);
        }
    }

    void routeAll()
    {
        // Announces PIDs 100 to 163 without completing the check, which is left to the caller.
        for (uint32_t pid = 100; pid < 100 + Pids; ++pid) {
            m_Manager->handleEvent(makeEvent(routeAdded(1, pid)));
        }
    }
};

TEST_F(PktioStreamStartTest, ReplayedRoutes)
{
    routeAll();
    m_Manager->handleEvent(makeEvent(inputAdded(UriA, 1)));
    m_Manager->handleCheckComplete();
    expectEveryPacketInOrder();
}

// The check announces the routes one by one; a stream started by the first
// would have played the file through, but for one packet, before the rest.
TEST_F(PktioStreamStartTest, RoutesAnnouncedAfterTheInput)
{
    m_Manager->handleEvent(makeEvent(inputAdded(UriA, 1)));
    // PID 100 belongs to the last packet of the file, so a stream started by this route alone
    // would pass over all the others.
    m_Manager->handleEvent(makeEvent(routeAdded(1, 100)));
    // The result is dropped on purpose. A stream started too early gets up to 200 ms to play its
    // file to the end, which the order check below would then reveal; if none has started, the
    // full time passes.
    waitUntil([&] { return streamEnded(); }, std::chrono::milliseconds(200));
    // Announces PID 100 a second time, so that route has two entries in this check.
    routeAll();
    m_Manager->handleCheckComplete();
    expectEveryPacketInOrder();
}

TEST_F(PktioStreamManagerTest, DestructionDestroysEveryStream)
{
    // The second stream has no route and so no thread, yet it must log both lines of Destroyed.
    // The route on TSIIDX 3 has no input, stays queued and adds no line to the destruction.
    handle({inputAdded(UriA, 1), routeAdded(1, 100), inputAdded(UriB, 2), routeAdded(3, 300)});
    const size_t before = m_Sink->linesOf(std::this_thread::get_id()).size();
    m_Manager.reset();
    const std::vector<std::string> lines = m_Sink->linesOf(std::this_thread::get_id());
    EXPECT_THAT(std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end()),
                ElementsAreArray(join({{"debug: Destroy PktioStreamManager"}, Destroyed, Destroyed})));
}

TEST_F(PktioStreamManagerTest, IgnoredInputThatTakesOverPlaysItsOwnFile)
{
    // UriB is ignored at first because UriA holds TSIIDX 1. The second check removes UriA, and the
    // route of PID 100, still in force, then starts the thread that plays b.ts.
    handle({inputAdded(UriA, 1), inputAdded(UriB, 1), routeAdded(1, 100)});
    handle({inputRemoved(UriA, 1)});
    const std::string end = "Stopping packet stream thread for TSIIDX 1 with file " + path("b.ts");
    EXPECT_TRUE(waitUntil([&] { return m_Sink->count(spdlog::level::debug, end) == 1; }));
}

// Where every stream of a teardown waits: for the writer of its own TS FIFO,
// or for the reader of the data FIFO that they share.
struct BlockedStreamsCase {
    const char* name;
    // Each input file is a FIFO that nobody opens for writing, so its stream waits before it has
    // any packet.
    bool tsFifos;
    // The shared device is a FIFO that nobody opens for reading, so the streams have packets but
    // can't deliver them.
    bool dataFifo;
};

class PktioStreamManagerTeardownTest : public PktioStreamManagerTest,
                                       public ::testing::WithParamInterface<BlockedStreamsCase> {};

TEST_P(PktioStreamManagerTeardownTest, StopsEveryBlockedStream)
{
    constexpr uint32_t Streams = 64;
    const BlockedStreamsCase& c = GetParam();
    // The test uses its own dispatcher and manager, and the fixture's pair stays without streams.
    // The dispatcher is declared before the manager so that it outlives it.
    Orv::Utils::PacketDispatcher dispatcher(c.dataFifo ? makeFifo("pktio-fifo") : path("pktio-file"));
    Orv::Utils::UriFileList list;
    std::vector<std::string> started;
    for (uint32_t input = 0; input < Streams; ++input) {
        // The input's number is the last part of the host address, from which the loop over the
        // list reads it back as the TSIIDX.
        const std::string uri = "udp://239.1.0." + std::to_string(input) + ":1000";
        const std::string file = c.tsFifos ? makeFifo("in" + std::to_string(input) + ".ts") : path("a.ts");
        list.emplace(uri, file);
        started.push_back("Starting stream thread. Streaming packets from file " + file + " to TSIIDX " +
                          std::to_string(input));
    }
    auto manager = std::make_unique<PktioStreamManager>(dispatcher, Orv::Utils::StreamMode::MaxRate, list);
    for (const auto& [uri, file] : list) {
        // The text after the last dot is, say, "17:1000", and stoul stops at the colon and gives
        // 17. Taking the number from the URI keeps each TSIIDX with its file in whatever order the
        // list is walked.
        const uint32_t tsiidx = static_cast<uint32_t>(std::stoul(uri.substr(uri.rfind('.') + 1)));
        manager->handleEvent(makeEvent(inputAdded(uri, tsiidx)));
        // A stream's thread starts only with a route. PID 100 is also that of the first packet in
        // a.ts, so with the data FIFO each stream has a record to write.
        manager->handleEvent(makeEvent(routeAdded(tsiidx, 100)));
    }
    manager->handleCheckComplete();
    // Without this wait the teardown could begin before some threads run. The line shows that a
    // thread has started, though not yet that it has reached its blocking call.
    for (const std::string& line : started) {
        ASSERT_TRUE(waitUntil([&] { return m_Sink->count(spdlog::level::debug, line) == 1; })) << line;
    }

    // A thread can't be joined with a time limit, so the teardown thread reports through a
    // promise, whose future can be waited on for 30 s.
    std::promise<void> destroyed;
    std::future<void> done = destroyed.get_future();
    std::thread teardown([&] {
        manager.reset();
        destroyed.set_value();
    });
    if (done.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        ADD_FAILURE() << "the teardown hangs";
        // abort() need not flush open streams, so the failure message is written out first.
        std::fflush(stdout);
        std::abort();  // the hung thread cannot be joined
    }
    teardown.join();
    // Counted over all threads, since it is the teardown thread that logs these lines.
    EXPECT_EQ(m_Sink->count(spdlog::level::debug, "Joined with PktioStreamIn streaming thread"), Streams);
}

INSTANTIATE_TEST_SUITE_P(Waits, PktioStreamManagerTeardownTest,
                         ::testing::Values(BlockedStreamsCase{"TsFifosWithoutWriter", true, false},
                                           BlockedStreamsCase{"DataFifoWithoutReader", false, true}),
                         Orv::Testing::caseName);

// Each class logs under its header's file name and its qualified name.
TEST_F(PktioStreamManagerTest, ClassesLogUnderTheirOwnNames)
{
    handle({inputAdded(UriA, 1)});
    // Destroyed by hand, the manager before the dispatcher it refers to, because one of the lines
    // looked up below is logged only when the dispatcher goes.
    m_Manager.reset();
    m_Dispatcher.reset();
    EXPECT_EQ(m_Sink->loggerOf("Create PktioStreamManager"), "pktio_stream_manager.h::Orv::Utils::PktioStreamManager");
    EXPECT_EQ(m_Sink->loggerOf("Create PktioStreamIn"), "pktio_stream_in.h::Orv::Utils::PktioStreamIn");
    EXPECT_EQ(m_Sink->loggerOf("Destroy PacketDispatcher"), "packet_dispatcher.h::Orv::Utils::PacketDispatcher");
}

// Makes every new thread of the process fail to start while it lives: the
// default stack it sets is as large as the address space, so that no mapping
// can hold it with its guard page, whatever the word width and however
// freely the kernel overcommits.
class ThreadStartFailure {
public:
    // Keeps the present default attributes before replacing them. The default belongs to the whole
    // process and applies to threads created without attributes of their own; threads already
    // running keep their stacks.
    ThreadStartFailure()
    {
        pthread_getattr_default_np(&m_Original);
        pthread_attr_t huge;
        pthread_attr_init(&huge);
        pthread_attr_setstacksize(&huge, std::numeric_limits<size_t>::max());
        pthread_setattr_default_np(&huge);
        pthread_attr_destroy(&huge);
    }
    // Puts the saved default back, after which threads can start again. The saved attributes are
    // released only once they have been set.
    ~ThreadStartFailure()
    {
        pthread_setattr_default_np(&m_Original);
        pthread_attr_destroy(&m_Original);
    }
    // Tries the effect out by starting an empty thread: std::thread reports a failed start as
    // std::system_error. If the thread does start, it is joined at once and the answer is false.
    // Meaningful only while a ThreadStartFailure exists.
    static bool threadsFail()
    {
        try {
            std::thread([] {}).join();
        } catch (const std::system_error&) {
            return true;
        }
        return false;
    }

private:
    pthread_attr_t m_Original;
};

TEST_F(PktioStreamManagerTest, FailedThreadStartLeavesTheInputWithoutAStream)
{
    // Declared outside the block so that the lines can be checked after the default stack size has
    // been restored.
    std::vector<std::string> lines;
    {
        const ThreadStartFailure failure;
        // Skips the test where the huge stack size doesn't stop threads from starting, since the
        // error path could not be reached there.
        if (!ThreadStartFailure::threadsFail()) {
            GTEST_SKIP() << "thread creation cannot be made to fail here";
        }
        // The thread is started only when the completed check applies the route, so Created and
        // routed(100) still come before the error.
        lines = handle({inputAdded(UriA, 1), routeAdded(1, 100)});
    }
    // Four lines up to the route, one error and the two of Destroyed. Checked with ASSERT because
    // the code below indexes into the list.
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_THAT(std::vector<std::string>(lines.begin(), lines.begin() + 4),
                ElementsAre(addedInput(UriA, 1), Created, addedRoute(1, 100), routed(100)));
    // Only the beginning is compared, as the reason that follows it is the text of the caught
    // error.
    EXPECT_THAT(lines[4], HasSubstr("error: Leaving TSIIDX 1 without a stream: "));
    EXPECT_THAT(std::vector<std::string>(lines.begin() + 5, lines.end()), ElementsAreArray(Destroyed));
    // Without a stream the next route is queued; other inputs go on.
    EXPECT_THAT(handle({routeAdded(1, 101), inputAdded(UriB, 2), routeAdded(2, 100)}),
                ElementsAre(addedRoute(1, 101), addedInput(UriB, 2), Created, addedRoute(2, 100), routed(100)));
    // The one record is the packet of PID 100 in b.ts, written for TSIIDX 2. PID 101 on TSIIDX 1
    // contributes nothing, as its route is only queued.
    EXPECT_TRUE(waitUntil([&] { return readBytes(m_Device).size() == RecordSize; }));
}

}  // namespace
