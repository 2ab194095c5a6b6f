#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "fpga_monitoring/fpga_event_consumer.h"
#include "fpga_monitoring/fpga_mon_event_cpu_pid_added.h"
#include "fpga_monitoring/fpga_mon_event_cpu_pid_removed.h"
#include "fpga_monitoring/fpga_mon_event_input_ts_added.h"
#include "fpga_monitoring/fpga_mon_event_input_ts_removed.h"

#include "journal.h"

namespace Orv::Testing {

// Journals every event it is handed as one line:
//   "added <uri> @<tsiidx>", "removed <uri> @<tsiidx>",
//   "cpu added <tsiidx>/<pid>", "cpu removed <tsiidx>/<pid>".
class RecordingConsumer : public Orv::Utils::IFPGAEventConsumer {
public:
    explicit RecordingConsumer(Journal& journal)
        : m_Journal(journal)
    {
    }

    void handleEvent(std::unique_ptr<Orv::Utils::FPGAMonEvent> event) override { m_Journal.add(describe(*event)); }

    // Kept apart from the journal, which other tests compare line by line.
    void handleCheckComplete() override { m_CheckEnds.push_back(m_Journal.lines().size()); }

    // For each completed check, how many events had been journaled by then.
    const std::vector<std::size_t>& checkEnds() const { return m_CheckEnds; }

    static std::string describe(const Orv::Utils::FPGAMonEvent& event)
    {
        switch (event.getType()) {
        case Orv::Utils::FPGAMonEventType::InputTSAdded:
            return inputLine("added ", static_cast<const Orv::Utils::FPGAMonEvent_InputTSAdded&>(event));
        case Orv::Utils::FPGAMonEventType::InputTSRemoved:
            return inputLine("removed ", static_cast<const Orv::Utils::FPGAMonEvent_InputTSRemoved&>(event));
        case Orv::Utils::FPGAMonEventType::CPUPIDAdded:
            return routeLine("cpu added ", static_cast<const Orv::Utils::FPGAMonEvent_CPUPIDAdded&>(event));
        case Orv::Utils::FPGAMonEventType::CPUPIDRemoved:
            return routeLine("cpu removed ", static_cast<const Orv::Utils::FPGAMonEvent_CPUPIDRemoved&>(event));
        }
        return "unknown event";
    }

private:
    template <typename Event> static std::string inputLine(const char* what, const Event& event)
    {
        return what + event.getURI() + " @" + std::to_string(event.getTSIIDX());
    }

    template <typename Event> static std::string routeLine(const char* what, const Event& event)
    {
        return what + std::to_string(event.getTSIIDX()) + "/" + std::to_string(event.getPID());
    }

    Journal& m_Journal;
    std::vector<std::size_t> m_CheckEnds;
};

}  // namespace Orv::Testing
