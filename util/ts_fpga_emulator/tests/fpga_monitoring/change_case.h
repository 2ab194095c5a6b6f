#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "orv/userspace_drivers/interfaces/pci/pciif.h"
#include "orv/userspace_drivers/testsupport/temp_device.h"

#include "journal.h"
#include "monitor_test_support.h"
#include "recording_consumer.h"

namespace Orv::Testing {

template <typename Entry> struct Slot {
    uint32_t index;
    Entry entry;
};

// A table written as `before`, checked, then overwritten slot by slot with
// `after` and checked again: that second check must send `events`.
template <typename Entry> struct ChangeCase {
    const char* name;
    std::vector<Slot<Entry>> before;
    std::vector<Slot<Entry>> after;
    std::vector<std::string> events;
};

template <typename Entry> void PrintTo(const ChangeCase<Entry>& c, std::ostream* out)
{
    *out << c.name;
}

// Runs a case on a file-backed device of deviceSize bytes and checks the
// events of the check after the change, and that one more check of the
// unchanged table sends nothing. write(device, index, entry) puts one entry
// into the watched table as the FPGA would.
template <typename Monitor, typename Entry, typename Write>
void expectChangeReported(uint32_t deviceSize, const ChangeCase<Entry>& c, Write write)
{
    Orv::Testing::TempDevice device(deviceSize);
    Journal journal;
    RecordingConsumer consumer(journal);
    Monitor monitor(std::make_shared<Orv::Pci::PciIf>(device.path(), static_cast<int32_t>(deviceSize), 0), consumer);
    const auto writeSlots = [&](const std::vector<Slot<Entry>>& slots) {
        for (const Slot<Entry>& slot : slots) {
            write(device, slot.index, slot.entry);
        }
    };
    const auto eventsOfCheck = [&] {
        const std::size_t seen = journal.lines().size();
        monitor.checkForChanges(NeverStop);
        const std::vector<std::string> lines = journal.lines();
        return std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(seen), lines.end());
    };

    writeSlots(c.before);
    eventsOfCheck();
    const std::size_t checksBefore = consumer.checkEnds().size();
    writeSlots(c.after);
    EXPECT_THAT(eventsOfCheck(), ::testing::ElementsAreArray(c.events));
    if (!c.events.empty()) {
        ASSERT_EQ(consumer.checkEnds().size(), checksBefore + 1) << "the check is complete once";
        EXPECT_EQ(consumer.checkEnds().back(), journal.lines().size()) << "after its last event";
    }
    const std::size_t checksAfter = consumer.checkEnds().size();
    EXPECT_THAT(eventsOfCheck(), ::testing::IsEmpty()) << "an unchanged table sends nothing";
    EXPECT_EQ(consumer.checkEnds().size(), checksAfter) << "and completes no check";
}

}  // namespace Orv::Testing
