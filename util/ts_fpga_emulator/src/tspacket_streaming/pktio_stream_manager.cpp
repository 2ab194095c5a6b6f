#include "tspacket_streaming/pktio_stream_manager.h"

#include <algorithm>
#include <exception>
#include <utility>

#include <spdlog/spdlog.h>

#include "orv/logging/logsystem.h"
#include "tspacket_streaming/max_rate_adapter.h"
#include "tspacket_streaming/pcr_rate_adapter.h"

namespace Orv::Utils {

namespace {

template <typename Event>
const Event& as(const FPGAMonEvent& event)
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
        handleGuarded(*event, &PktioStreamManager::handleInputTsAdd);
        break;
    case FPGAMonEventType::InputTSRemoved:
        handleGuarded(*event, &PktioStreamManager::handleInputTsRemove);
        break;
    case FPGAMonEventType::CPUPIDAdded:
        handleGuarded(*event, &PktioStreamManager::handleCpuRouteAdd);
        break;
    case FPGAMonEventType::CPUPIDRemoved:
        handleGuarded(*event, &PktioStreamManager::handleCpuRouteRemove);
        break;
    default:
        break;
    }
}

// Nothing may leave handleEvent. What fails here is the creation of a stream
// or the start of its thread (memory or threads exhausted); a stream whose
// set-up failed half-way is not kept.
template <typename Event>
void PktioStreamManager::handleGuarded(const FPGAMonEvent& event, void (PktioStreamManager::*handler)(const Event&))
{
    const Event& typed = as<Event>(event);
    try {
        (this->*handler)(typed);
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
    PktioStreamIn& stream = *(m_ToCpuPktioStreams[tsiidx] = InputStream{uri, createStream(file, tsiidx)}).stream;
    const std::set<uint32_t> replayedPids = handlePendingCpuRouteEvents(tsiidx);
    restoreCpuRoutes(stream, tsiidx, replayedPids);
}

void PktioStreamManager::handleInputTsRemove(const FPGAMonEvent_InputTSRemoved& event)
{
    SPDLOG_LOGGER_CALL(m_Logger, spdlog::level::info, "Detected removed input TS: {} @ TSIIDX {}", event.getURI(),
                       event.getTSIIDX());
    // Only the input that made the stream ends it, not an ignored one that
    // shares its TSIIDX.
    const auto found = m_ToCpuPktioStreams.find(event.getTSIIDX());
    if (found != m_ToCpuPktioStreams.end() && found->second.uri == event.getURI()) {
        m_ToCpuPktioStreams.erase(found);
    }
}

void PktioStreamManager::handleCpuRouteAdd(const FPGAMonEvent_CPUPIDAdded& event)
{
    SPDLOG_LOGGER_CALL(m_Logger, spdlog::level::info, "Detected added CPU route of PID {} from TSIIDX {}",
                       event.getPID(), event.getTSIIDX());
    m_CpuRoutedPids[event.getTSIIDX()].insert(event.getPID());
    if (PktioStreamIn* stream = findStream(event.getTSIIDX())) {
        addPidToStream(*stream, event.getPID());
    } else if (findQueued(event.getTSIIDX(), event.getPID()) == m_PendingCpuRouteEvents.end()) {
        m_PendingCpuRouteEvents.push_back(std::make_unique<FPGAMonEvent_CPUPIDAdded>(event));
    }
}

// A stream yet to come has no route to lose: the removal only cancels a
// queued addition, so that a route that flaps while its input is missing
// leaves at most one entry in the queue.
void PktioStreamManager::handleCpuRouteRemove(const FPGAMonEvent_CPUPIDRemoved& event)
{
    SPDLOG_LOGGER_CALL(m_Logger, spdlog::level::info, "Detected removed CPU route of PID {} from TSIIDX {}",
                       event.getPID(), event.getTSIIDX());
    m_CpuRoutedPids[event.getTSIIDX()].erase(event.getPID());
    if (PktioStreamIn* stream = findStream(event.getTSIIDX())) {
        removePidFromStream(*stream, event.getPID());
        return;
    }
    const auto queued = findQueued(event.getTSIIDX(), event.getPID());
    if (queued != m_PendingCpuRouteEvents.end()) {
        m_PendingCpuRouteEvents.erase(queued);
    }
}

std::vector<std::unique_ptr<FPGAMonEvent>>::iterator PktioStreamManager::findQueued(uint32_t tsiidx, uint32_t pid)
{
    return std::find_if(m_PendingCpuRouteEvents.begin(), m_PendingCpuRouteEvents.end(), [&](const auto& queued) {
        const auto& added = as<FPGAMonEvent_CPUPIDAdded>(*queued);
        return added.getTSIIDX() == tsiidx && added.getPID() == pid;
    });
}

std::size_t PktioStreamManager::queuedCpuRouteCount() const
{
    return m_PendingCpuRouteEvents.size();
}

// Replays the queued route additions of the TSIIDX like live ones, oldest
// first; returns the PIDs they named.
std::set<uint32_t> PktioStreamManager::handlePendingCpuRouteEvents(uint32_t tsiidx)
{
    std::set<uint32_t> replayedPids;
    auto queued = m_PendingCpuRouteEvents.begin();
    while (queued != m_PendingCpuRouteEvents.end()) {
        const auto& added = as<FPGAMonEvent_CPUPIDAdded>(**queued);
        if (added.getTSIIDX() != tsiidx) {
            ++queued;
            continue;
        }
        handleCpuRouteAdd(added);
        replayedPids.insert(added.getPID());
        queued = m_PendingCpuRouteEvents.erase(queued);
    }
    return replayedPids;
}

// An input removed and added again while its routes stayed in the table gets
// no route event; the routes still in force are given to the new stream.
void PktioStreamManager::restoreCpuRoutes(PktioStreamIn& stream, uint32_t tsiidx,
                                          const std::set<uint32_t>& replayedPids)
{
    const auto routed = m_CpuRoutedPids.find(tsiidx);
    if (routed == m_CpuRoutedPids.end()) {
        return;
    }
    for (const uint32_t pid : routed->second) {
        if (replayedPids.count(pid) == 0) {
            addPidToStream(stream, pid);
        }
    }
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
