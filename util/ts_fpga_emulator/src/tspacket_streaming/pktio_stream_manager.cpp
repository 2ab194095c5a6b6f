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

// Nothing may leave handleEvent. What fails here is the creation of a stream
// or the start of its thread (memory or threads exhausted); a stream whose
// set-up failed half-way is not kept.
template <typename Event, typename Handler>
void PktioStreamManager::handleGuarded(const FPGAMonEvent& event, Handler handler)
{
    const Event& typed = as<Event>(event);
    try {
        handler(typed);
    } catch (const std::exception& error) {
        SPDLOG_LOGGER_CALL(m_Logger, spdlog::level::err, "Leaving TSIIDX {} without a stream: {}", typed.getTSIIDX(),
                           error.what());
        m_ToCpuPktioStreams.erase(typed.getTSIIDX());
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
    // Two enabled inputs may share a TSIIDX in the table; the emulator must
    // not abort on table contents, and the running stream goes on.
    const auto running = m_ToCpuPktioStreams.find(tsiidx);
    if (running != m_ToCpuPktioStreams.end()) {
        SPDLOG_LOGGER_CALL(m_Logger, spdlog::level::warn,
                           "Ignoring added input TS: {} @ TSIIDX {}, which already has a stream for input TS: {}", uri,
                           tsiidx, running->second.uri);
        return;
    }
    std::unique_ptr<PktioStreamIn> created = createStream(file, tsiidx);
    PktioStreamIn& stream = *created;
    m_ToCpuPktioStreams.emplace(tsiidx, InputStream{uri, std::move(created)});
    applyCpuRoutes(stream, tsiidx);
}

void PktioStreamManager::handleInputTsRemove(const FPGAMonEvent_InputTSRemoved& event)
{
    SPDLOG_LOGGER_CALL(m_Logger, spdlog::level::info, "Detected removed input TS: {} @ TSIIDX {}", event.getURI(),
                       event.getTSIIDX());
    // Only the input that made the stream ends it, not an ignored one that
    // shares its TSIIDX. Its routes stay in force.
    const auto found = m_ToCpuPktioStreams.find(event.getTSIIDX());
    if (found != m_ToCpuPktioStreams.end() && found->second.uri == event.getURI()) {
        m_ToCpuPktioStreams.erase(found);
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
    if (stream != nullptr) {
        if (known == routes.end()) {
            routes.push_back(CpuRoute{pid, false});
        }
        addPidToStream(*stream, pid);
    } else if (known == routes.end() || !known->queued) {
        // Replayed after the routes that came before it.
        if (known != routes.end()) {
            routes.erase(known);
        }
        routes.push_back(CpuRoute{pid, true});
    }
}

// Without a stream there is nothing to unroute: the route only leaves the
// record, so that a route that flaps while its input is missing keeps at most
// one entry.
void PktioStreamManager::handleCpuRouteRemove(const FPGAMonEvent_CPUPIDRemoved& event)
{
    const uint32_t tsiidx = event.getTSIIDX();
    const uint32_t pid = event.getPID();
    SPDLOG_LOGGER_CALL(m_Logger, spdlog::level::info, "Detected removed CPU route of PID {} from TSIIDX {}", pid,
                       tsiidx);
    std::vector<CpuRoute>& routes = m_CpuRoutes[tsiidx];
    const auto known = findRoute(routes, pid);
    if (known != routes.end()) {
        routes.erase(known);
    }
    if (PktioStreamIn* stream = findStream(tsiidx)) {
        removePidFromStream(*stream, pid);
    }
}

void PktioStreamManager::logAddedCpuRoute(uint32_t tsiidx, uint32_t pid)
{
    SPDLOG_LOGGER_CALL(m_Logger, spdlog::level::info, "Detected added CPU route of PID {} from TSIIDX {}", pid, tsiidx);
}

// The queued routes are replayed like live events, in the order they came;
// then the routes that a former stream of the TSIIDX had, whose input was
// removed and added again while they stayed in the table, go to the new
// stream without a route event, in PID order.
void PktioStreamManager::applyCpuRoutes(PktioStreamIn& stream, uint32_t tsiidx)
{
    const auto found = m_CpuRoutes.find(tsiidx);
    if (found == m_CpuRoutes.end()) {
        return;
    }
    std::vector<uint32_t> stillInForce;
    for (CpuRoute& route : found->second) {
        if (route.queued) {
            logAddedCpuRoute(tsiidx, route.pid);
            addPidToStream(stream, route.pid);
            route.queued = false;
        } else {
            stillInForce.push_back(route.pid);
        }
    }
    std::sort(stillInForce.begin(), stillInForce.end());
    for (const uint32_t pid : stillInForce) {
        addPidToStream(stream, pid);
    }
}

std::vector<PktioStreamManager::CpuRoute>::iterator PktioStreamManager::findRoute(std::vector<CpuRoute>& routes,
                                                                                  uint32_t pid)
{
    return std::find_if(routes.begin(), routes.end(), [pid](const CpuRoute& route) { return route.pid == pid; });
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

void PktioStreamManager::addPidToStream(PktioStreamIn& stream, uint32_t pid)
{
    stream.routePid(pid);
}

void PktioStreamManager::removePidFromStream(PktioStreamIn& stream, uint32_t pid)
{
    stream.stopRoutePid(pid);
}

}  // namespace Orv::Utils
