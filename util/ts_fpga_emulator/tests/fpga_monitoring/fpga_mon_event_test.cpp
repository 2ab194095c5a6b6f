/*
 * Checks the events that carry table changes to a consumer: the type each class reports, the data
 * an event keeps, and its release through a pointer to the base class. A table of cases builds one
 * event per class and compares its type and number. The remaining tests change or destroy the
 * source of an event's data and then read the event, or hand an event to a consumer that drops it
 * and count the destructions.
 */
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include <gtest/gtest.h>

#include "fpga_monitoring/fpga_event_consumer.h"
#include "fpga_monitoring/fpga_mon_event_cpu_pid_added.h"
#include "fpga_monitoring/fpga_mon_event_cpu_pid_removed.h"
#include "fpga_monitoring/fpga_mon_event_input_ts_added.h"
#include "fpga_monitoring/fpga_mon_event_input_ts_removed.h"

#include "orv/testsupport/case_name.h"

namespace {

using Orv::Utils::FPGAMonEvent;
using Orv::Utils::FPGAMonEvent_CPUPIDAdded;
using Orv::Utils::FPGAMonEvent_CPUPIDRemoved;
using Orv::Utils::FPGAMonEvent_InputTSAdded;
using Orv::Utils::FPGAMonEvent_InputTSRemoved;
using Orv::Utils::FPGAMonEventType;

// Events are owned as std::unique_ptr<FPGAMonEvent>, so deleting one runs the base destructor; if
// that were not virtual, destroying a derived event would be undefined behaviour.
static_assert(std::has_virtual_destructor_v<FPGAMonEvent>);
static_assert(!std::is_copy_constructible_v<FPGAMonEvent>, "copying the base alone would slice an event");

// A case holds a factory instead of an event because gtest copies its parameters, and a pointer
// that owns an event cannot be copied.
struct EventCase {
    const char* name;
    std::function<std::unique_ptr<FPGAMonEvent>()> make;
    FPGAMonEventType type;
    uint32_t code;
};

class FPGAMonEventTypeTest : public ::testing::TestWithParam<EventCase> {};

TEST_P(FPGAMonEventTypeTest, CarriesTheCodeOfItsClass)
{
    const EventCase& c = GetParam();
    const std::unique_ptr<FPGAMonEvent> event = c.make();
    EXPECT_EQ(event->getType(), c.type);
    // The numbers are written out in the cases, so reordering the enumerators fails here even
    // though the comparison by name above still passes.
    EXPECT_EQ(static_cast<uint32_t>(event->getType()), c.code);
}

INSTANTIATE_TEST_SUITE_P(
    Classes, FPGAMonEventTypeTest,
    ::testing::Values(EventCase{"InputTSAdded",
                                [] { return std::make_unique<FPGAMonEvent_InputTSAdded>("udp://1.2.3.4", 1); },
                                FPGAMonEventType::InputTSAdded, 0},
                      EventCase{"InputTSRemoved",
                                [] { return std::make_unique<FPGAMonEvent_InputTSRemoved>("udp://1.2.3.4", 1); },
                                FPGAMonEventType::InputTSRemoved, 1},
                      EventCase{"CPUPIDAdded", [] { return std::make_unique<FPGAMonEvent_CPUPIDAdded>(1, 2); },
                                FPGAMonEventType::CPUPIDAdded, 2},
                      EventCase{"CPUPIDRemoved", [] { return std::make_unique<FPGAMonEvent_CPUPIDRemoved>(1, 2); },
                                FPGAMonEventType::CPUPIDRemoved, 3}),
    Orv::Testing::caseName);

TEST(FPGAMonEventTest, InputEventKeepsItsOwnCopyOfTheUri)
{
    std::string uri = "udp://239.1.2.3:5000";
    const FPGAMonEvent_InputTSRemoved event(uri, 255);
    uri.assign("changed");
    EXPECT_EQ(event.getURI(), "udp://239.1.2.3:5000");
    EXPECT_EQ(event.getTSIIDX(), 255u);
}

TEST(FPGAMonEventTest, CopyOfRouteEventOutlivesItsOriginal)
{
    // The original is freed before the copy is read, so the copy must hold its own values. 8191 is
    // 0x1FFF, the largest 13-bit PID.
    auto original = std::make_unique<FPGAMonEvent_CPUPIDAdded>(7, 8191);
    const FPGAMonEvent_CPUPIDAdded copy(*original);
    original.reset();
    EXPECT_EQ(copy.getType(), FPGAMonEventType::CPUPIDAdded);
    EXPECT_EQ(copy.getTSIIDX(), 7u);
    EXPECT_EQ(copy.getPID(), 8191u);
}

// Counts destructions, so that a consumer that keeps nothing can be shown to
// free the whole event through the base pointer.
class CountedEvent : public FPGAMonEvent_InputTSAdded {
public:
    // The counter is held by reference and incremented in the destructor, so it must outlive the
    // event.
    explicit CountedEvent(int& destroyed)
        : FPGAMonEvent_InputTSAdded("udp://10.0.0.1:1234", 3)
        , m_Destroyed(destroyed)
    {
    }
    ~CountedEvent() override { ++m_Destroyed; }

private:
    int& m_Destroyed;
};

class DiscardingConsumer : public Orv::Utils::IFPGAEventConsumer {
public:
    void handleEvent(std::unique_ptr<FPGAMonEvent> event) override { m_LastType = event->getType(); }
    // Starts as a type the test does not send, so the final comparison cannot pass unless
    // handleEvent ran.
    FPGAMonEventType m_LastType = FPGAMonEventType::CPUPIDRemoved;
};

TEST(FPGAMonEventTest, EventNotKeptIsDestroyedWhenHandleEventReturns)
{
    int destroyed = 0;
    DiscardingConsumer consumer;
    consumer.handleEvent(std::make_unique<CountedEvent>(destroyed));
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(consumer.m_LastType, FPGAMonEventType::InputTSAdded);
}

}  // namespace
