#include "tspacket_streaming/pktio_stream_manager.h"

#include <algorithm>
#include <exception>
#include <utility>

#include <spdlog/spdlog.h>

#include "fpga_monitoring/fpga_mon_event_cpu_pid_added.h"
#include "fpga_monitoring/fpga_mon_event_cpu_pid_removed.h"
#include "fpga_monitoring/fpga_mon_event_input_ts_added.h"
#include "fpga_monitoring/fpga_mon_event_input_ts_removed.h"
#include "orv/logging/logsystem.h"
#include "tspacket_streaming/max_rate_adapter.h"
#include "tspacket_streaming/pcr_rate_adapter.h"
#include "tspacket_streaming/pktio_stream_in.h"

namespace Orv::Utils {

namespace {

template <typename Event> const Event& as(const FPGAMonEvent& event)
{
    return static_cast<const Event&>(event);
}

}  // namespace

PktioStreamManager::PktioStreamManager(PacketDispatcher& dispatcher, StreamMode mode, const UriFileList& list)
    : m_Logger(Orv::Log::getLogsystem()->getLogger(_ORVELMACRO_loggerName()))
    , m_Dispatcher(dispatcher)
    , m_UriFileList(list)
    , m_StreamMode(mode)
{
    SPDLOG_LOGGER_CALL(m_Logger, spdlog::level::debug, "Create PktioStreamManager");
}

PktioStreamManager::~PktioStreamManager()
{
    SPDLOG_LOGGER_CALL(m_Logger, spdlog::level::debug, "Destroy PktioStreamManager");
    // All told first, so that the joins overlap instead of adding up.
    for (const auto& [tsiidx, playing] : m_ToCpuPktioStreams) {
        playing.stream->requestStop();
    }
    m_ToCpuPktioStreams.clear();
    m_StoppingStreams.clear();
}

void PktioStreamManager::handleEvent(std::unique_ptr<FPGAMonEvent> event) noexcept
{
    switch (event->getType()) {
    case FPGAMonEventType::InputTSAdded:
        handleGuarded<FPGAMonEvent_InputTSAdded>(*event, [this](const auto& added) { handleInputTsAdd(added); });
        return;
    case FPGAMonEventType::InputTSRemoved:
        handleGuarded<FPGAMonEvent_InputTSRemoved>(*event,
                                                   [this](const auto& removed) { handleInputTsRemove(removed); });
        return;
    case FPGAMonEventType::CPUPIDAdded:
        handleGuarded<FPGAMonEvent_CPUPIDAdded>(*event, [this](const auto& added) { handleCpuRouteAdd(added); });
        return;
    case FPGAMonEventType::CPUPIDRemoved:
        handleGuarded<FPGAMonEvent_CPUPIDRemoved>(*event,
                                                  [this](const auto& removed) { handleCpuRouteRemove(removed); });
        return;
    }
    // A code that no event class has reaches this point and has no effect.
}

// The streams that this check ended were all told to stop at their events,
// so their joins overlap. Only then does an input that waited beside a
// removed one start: records of two files never meet behind one TSIIDX.
void PktioStreamManager::handleCheckComplete() noexcept
{
    applyHeldRemovals();
    std::vector<uint32_t> vacated;
    for (const auto& [tsiidx, stopping] : m_StoppingStreams) {
        vacated.push_back(tsiidx);
    }
    m_StoppingStreams.clear();
    std::sort(vacated.begin(), vacated.end());
    for (const uint32_t tsiidx : vacated) {
        guarded(tsiidx, [this, tsiidx] { takeOver(tsiidx); });
    }
    startRoutedStreams();
}

// A stream's first routes all hold from its first packet: the check may have
// announced them one after the other, or the stream's creation replayed
// them, but the table routes them at once.
void PktioStreamManager::startRoutedStreams()
{
    std::vector<uint32_t> waiting;
    for (const auto& [tsiidx, playing] : m_ToCpuPktioStreams) {
        if (!playing.started) {
            waiting.push_back(tsiidx);
        }
    }
    std::sort(waiting.begin(), waiting.end());
    for (const uint32_t tsiidx : waiting) {
        std::vector<uint32_t> pids;
        for (const CpuRoute& route : m_CpuRoutes[tsiidx]) {
            pids.push_back(route.pid);
        }
        if (pids.empty()) {
            continue;
        }
        std::sort(pids.begin(), pids.end());
        guarded(tsiidx, [this, tsiidx, &pids] {
            InputStream& playing = m_ToCpuPktioStreams.at(tsiidx);
            playing.stream->routePids(pids);
            playing.started = true;
        });
    }
}

template <typename Event, typename Handler>
void PktioStreamManager::handleGuarded(const FPGAMonEvent& event, Handler handler)
{
    const Event& typed = as<Event>(event);
    guarded(typed.getTSIIDX(), [&handler, &typed] { handler(typed); });
}

// Nothing may leave the handlers. What fails here is the creation of a
// stream or the start of its thread (memory or threads exhausted); a stream
// whose set-up failed half-way is not kept.
template <typename Action> void PktioStreamManager::guarded(uint32_t tsiidx, Action action)
{
    try {
        action();
    } catch (const std::exception& error) {
        SPDLOG_LOGGER_CALL(m_Logger, spdlog::level::err, "Leaving TSIIDX {} without a stream: {}", tsiidx,
                           error.what());
        m_ToCpuPktioStreams.erase(tsiidx);
    }
}

void PktioStreamManager::handleInputTsAdd(const FPGAMonEvent_InputTSAdded& event)
{
    const std::string uri = event.getURI();
    const uint32_t tsiidx = event.getTSIIDX();
    SPDLOG_LOGGER_CALL(m_Logger, spdlog::level::info, "Detected added input TS: {} @ TSIIDX {}", uri, tsiidx);
    const std::string file = getFileForUri(uri);
    if (file.empty()) {
        return;
    }
    std::vector<Input>& inputs = m_Inputs[tsiidx];
    const auto known = findInput(inputs, uri);
    if (known != inputs.end()) {
        ++known->entries;  // an equal entry: what it announces plays already, or waits
        return;
    }
    inputs.push_back(Input{uri, file, 1});
    // Two enabled inputs may share a TSIIDX in the table; the emulator must
    // not abort on table contents, and the running stream goes on.
    const auto running = m_ToCpuPktioStreams.find(tsiidx);
    if (running != m_ToCpuPktioStreams.end()) {
        SPDLOG_LOGGER_CALL(m_Logger, spdlog::level::warn,
                           "Ignoring added input TS: {} @ TSIIDX {}, which already has a stream for input TS: {}", uri,
                           tsiidx, running->second.uri);
        return;
    }
    m_StoppingStreams.erase(tsiidx);  // told to stop already; joined before the next stream of its TSIIDX starts
    startStream(tsiidx, inputs.back());
}

void PktioStreamManager::handleInputTsRemove(const FPGAMonEvent_InputTSRemoved& event)
{
    const std::string uri = event.getURI();
    const uint32_t tsiidx = event.getTSIIDX();
    SPDLOG_LOGGER_CALL(m_Logger, spdlog::level::info, "Detected removed input TS: {} @ TSIIDX {}", uri, tsiidx);
    std::vector<Input>& inputs = m_Inputs[tsiidx];
    const auto known = findInput(inputs, uri);
    if (known == inputs.end() || --known->entries > 0) {
        return;
    }
    inputs.erase(known);
    // Only the input that made the stream ends it, not an ignored one that
    // shares its TSIIDX. Its routes stay in force.
    const auto found = m_ToCpuPktioStreams.find(tsiidx);
    if (found != m_ToCpuPktioStreams.end() && found->second.uri == uri) {
        retireStream(tsiidx);
    }
}

void PktioStreamManager::handleCpuRouteAdd(const FPGAMonEvent_CPUPIDAdded& event)
{
    const uint32_t tsiidx = event.getTSIIDX();
    const uint32_t pid = event.getPID();
    logAddedCpuRoute(tsiidx, pid);
    std::vector<CpuRoute>& routes = m_CpuRoutes[tsiidx];
    const auto known = findRoute(routes, pid);
    PktioStreamIn* stream = findStream(tsiidx);
    if (known == routes.end()) {
        routes.push_back(CpuRoute{pid, 1, stream == nullptr});
        PktioStreamIn* started = findStartedStream(tsiidx);
        if (started != nullptr) {
            addPidToStream(*started, pid);  // a removal held in this check then finds it in force again
        }
        return;
    }
    ++known->entries;  // the stream, if any, has it already
    if (stream == nullptr && !known->queued) {
        // Replayed after the routes that came before it.
        CpuRoute replayed = *known;
        replayed.queued = true;
        routes.erase(known);
        routes.push_back(replayed);
    }
}

// Without a stream there is nothing to unroute: the route only leaves the
// record, so that a route that flaps while its input is missing keeps at most
// one entry. A stream keeps the route until the check is complete.
void PktioStreamManager::handleCpuRouteRemove(const FPGAMonEvent_CPUPIDRemoved& event)
{
    const uint32_t tsiidx = event.getTSIIDX();
    const uint32_t pid = event.getPID();
    SPDLOG_LOGGER_CALL(m_Logger, spdlog::level::info, "Detected removed CPU route of PID {} from TSIIDX {}", pid,
                       tsiidx);
    std::vector<CpuRoute>& routes = m_CpuRoutes[tsiidx];
    const auto known = findRoute(routes, pid);
    if (known == routes.end() || --known->entries > 0) {
        return;
    }
    routes.erase(known);
    if (findStream(tsiidx) != nullptr) {
        m_HeldRouteRemovals.emplace_back(tsiidx, pid);
    }
}

void PktioStreamManager::logAddedCpuRoute(uint32_t tsiidx, uint32_t pid)
{
    SPDLOG_LOGGER_CALL(m_Logger, spdlog::level::info, "Detected added CPU route of PID {} from TSIIDX {}", pid, tsiidx);
}

void PktioStreamManager::startStream(uint32_t tsiidx, const Input& input)
{
    m_ToCpuPktioStreams.emplace(tsiidx, InputStream{input.uri, createStream(input.file, tsiidx), false});
    replayQueuedRoutes(tsiidx);
}

// Told to stop now, joined when the check is complete, together with the
// other streams that the check ends.
void PktioStreamManager::retireStream(uint32_t tsiidx)
{
    const auto found = m_ToCpuPktioStreams.find(tsiidx);
    found->second.stream->requestStop();
    m_StoppingStreams.erase(tsiidx);
    m_StoppingStreams.emplace(tsiidx, std::move(found->second.stream));
    m_ToCpuPktioStreams.erase(found);
}

// The first input that was ignored beside the removed one starts as if it had
// just been added, with the routes in force.
void PktioStreamManager::takeOver(uint32_t tsiidx)
{
    if (findStream(tsiidx) != nullptr) {
        return;
    }
    const std::vector<Input>& inputs = m_Inputs[tsiidx];
    if (!inputs.empty()) {
        startStream(tsiidx, inputs.front());
    }
}

// A route that lost its last entry and got none back in the check leaves its
// stream now; one that came back never left it.
void PktioStreamManager::applyHeldRemovals()
{
    for (const auto& [tsiidx, pid] : m_HeldRouteRemovals) {
        PktioStreamIn* stream = findStartedStream(tsiidx);
        std::vector<CpuRoute>& routes = m_CpuRoutes[tsiidx];
        if (stream != nullptr && findRoute(routes, pid) == routes.end()) {
            removePidFromStream(*stream, pid);
        }
    }
    m_HeldRouteRemovals.clear();
}

// The queued routes are logged again, in the order they came. The stream
// gets them, and the routes that a former stream of the TSIIDX had, whose
// input was removed and added again while they stayed in the table, when the
// check is complete.
void PktioStreamManager::replayQueuedRoutes(uint32_t tsiidx)
{
    for (CpuRoute& route : m_CpuRoutes[tsiidx]) {
        if (route.queued) {
            logAddedCpuRoute(tsiidx, route.pid);
            route.queued = false;
        }
    }
}

std::vector<PktioStreamManager::CpuRoute>::iterator PktioStreamManager::findRoute(std::vector<CpuRoute>& routes,
                                                                                  uint32_t pid)
{
    return std::find_if(routes.begin(), routes.end(), [pid](const CpuRoute& route) { return route.pid == pid; });
}

std::vector<PktioStreamManager::Input>::iterator PktioStreamManager::findInput(std::vector<Input>& inputs,
                                                                               const std::string& uri)
{
    return std::find_if(inputs.begin(), inputs.end(), [&uri](const Input& input) { return input.uri == uri; });
}

std::size_t PktioStreamManager::queuedCpuRouteCount() const
{
    std::size_t count = 0;
    for (const auto& [tsiidx, routes] : m_CpuRoutes) {
        count += static_cast<std::size_t>(
            std::count_if(routes.begin(), routes.end(), [](const CpuRoute& route) { return route.queued; }));
    }
    return count;
}

std::unique_ptr<PktioStreamIn> PktioStreamManager::createStream(const std::string& file, uint32_t tsiidx)
{
    std::unique_ptr<IRateAdapter> adapter;
    if (m_StreamMode == StreamMode::PCRRate) {
        adapter = std::make_unique<PCRRateAdapter>();
    } else {
        adapter = std::make_unique<MaxRateAdapter>();
    }
    return std::make_unique<PktioStreamIn>(file, tsiidx, std::move(adapter), m_Dispatcher);
}

std::string PktioStreamManager::getFileForUri(const std::string& uri) const
{
    const auto found = m_UriFileList.find(uri);
    return found == m_UriFileList.end() ? std::string() : found->second;
}

PktioStreamIn* PktioStreamManager::findStream(uint32_t tsiidx)
{
    const auto found = m_ToCpuPktioStreams.find(tsiidx);
    return found == m_ToCpuPktioStreams.end() ? nullptr : found->second.stream.get();
}

PktioStreamIn* PktioStreamManager::findStartedStream(uint32_t tsiidx)
{
    const auto found = m_ToCpuPktioStreams.find(tsiidx);
    return found == m_ToCpuPktioStreams.end() || !found->second.started ? nullptr : found->second.stream.get();
}

void PktioStreamManager::addPidToStream(PktioStreamIn& stream, uint32_t pid)
{
    stream.routePid(pid);
}

void PktioStreamManager::removePidFromStream(PktioStreamIn& stream, uint32_t pid)
{
    stream.stopRoutePid(pid);
}

}  // namespace Orv::Utils
