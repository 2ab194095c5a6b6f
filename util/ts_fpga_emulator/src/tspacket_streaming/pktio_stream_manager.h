#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <spdlog/logger.h>

#include "fpga_monitoring/fpga_event_consumer.h"
#include "orv/logging/logger_name.h"

namespace Orv::Utils {

class FPGAMonEvent_CPUPIDAdded;
class FPGAMonEvent_CPUPIDRemoved;
class FPGAMonEvent_InputTSAdded;
class FPGAMonEvent_InputTSRemoved;
class PacketDispatcher;
class PktioStreamIn;

// Input URI text, exactly as the IP table monitor composes it, to the path of
// the transport-stream file to play for it. Matched byte for byte.
using UriFileList = std::unordered_map<std::string, std::string>;

// Chooses the rate adapter of every new stream; any value but PCRRate gives
// the maximum rate.
enum class StreamMode : uint32_t {
    MaxRate = 0,
    PCRRate = 1,
};

// Consumer of the table monitors' events and owner of one stream per TSIIDX.
// All event handling runs on the monitor thread, so the manager holds no
// lock; construction and destruction run while that thread does not exist.
//
// What the tables hold is counted: a PID stays routed while any entry routes
// it, and an input plays on while an equal entry of it is left. A removal
// takes effect when the check of its table is complete, so that an entry
// rewritten under its route (removed, then added in the same check) loses no
// packet. Streams of removed inputs are all told to stop at their event and
// joined together when the check is complete; then an input that was ignored
// beside a removed one gets the TSIIDX. CPU routes that come while their
// TSIIDX has no stream are queued, one per PID, and replayed in arrival order
// when its stream is created. A stream starts when the check that gives it
// routes is complete, with all the routes in force, so that none of its first
// packets is lost to a route announced a moment after another.
class PktioStreamManager : public IFPGAEventConsumer {
public:
    // The dispatcher must outlive the manager.
    PktioStreamManager(PacketDispatcher& dispatcher, StreamMode mode, const UriFileList& list);
    PktioStreamManager(const PktioStreamManager&) = delete;
    PktioStreamManager& operator=(const PktioStreamManager&) = delete;

    // Never throws: a failure to create a stream or start its thread is
    // logged and leaves that input without a stream.
    void handleEvent(std::unique_ptr<FPGAMonEvent> event) noexcept override;
    // Applies the removals of the check, joins the streams that it ended and
    // starts the streams that have routes now.
    void handleCheckComplete() noexcept override;

    // Tells every stream to stop before it joins the first.
    ~PktioStreamManager() override;

    // The CPU routes that wait for their input's stream: at most one per
    // TSIIDX and PID, the routes in force. For tests and diagnostics.
    std::size_t queuedCpuRouteCount() const;

private:
    // A stream and the input (URI) that made it: only that input removes it.
    // Started once it has had routes: its thread plays the file.
    struct InputStream {
        std::string uri;
        std::unique_ptr<PktioStreamIn> stream;
        bool started;
    };

    // An input with a file in the table: its URI, and how many equal entries
    // announce it.
    struct Input {
        std::string uri;
        std::string file;
        uint32_t entries;
    };

    // A CPU route in force: the entries that route it. A queued one came
    // while its TSIIDX had no stream and is replayed like a live event when
    // the stream comes; any other one a stream of the TSIIDX has had, and a
    // stream made anew gets it back.
    struct CpuRoute {
        uint32_t pid;
        uint32_t entries;
        bool queued;
    };

    template <typename Event, typename Handler> void handleGuarded(const FPGAMonEvent& event, Handler handler);
    template <typename Action> void guarded(uint32_t tsiidx, Action action);
    void handleInputTsAdd(const FPGAMonEvent_InputTSAdded& event);
    void handleInputTsRemove(const FPGAMonEvent_InputTSRemoved& event);
    void handleCpuRouteAdd(const FPGAMonEvent_CPUPIDAdded& event);
    void handleCpuRouteRemove(const FPGAMonEvent_CPUPIDRemoved& event);
    void logAddedCpuRoute(uint32_t tsiidx, uint32_t pid);
    void startStream(uint32_t tsiidx, const Input& input);
    void retireStream(uint32_t tsiidx);
    void takeOver(uint32_t tsiidx);
    void applyHeldRemovals();
    void replayQueuedRoutes(uint32_t tsiidx);
    void startRoutedStreams();
    static std::vector<CpuRoute>::iterator findRoute(std::vector<CpuRoute>& routes, uint32_t pid);
    static std::vector<Input>::iterator findInput(std::vector<Input>& inputs, const std::string& uri);
    std::unique_ptr<PktioStreamIn> createStream(const std::string& file, uint32_t tsiidx);
    std::string getFileForUri(const std::string& uri) const;
    PktioStreamIn* findStream(uint32_t tsiidx);
    PktioStreamIn* findStartedStream(uint32_t tsiidx);
    void addPidToStream(PktioStreamIn& stream, uint32_t pid);
    void removePidFromStream(PktioStreamIn& stream, uint32_t pid);

    ORVEL_DECLARE_LOGGER_NAME;
    std::shared_ptr<spdlog::logger> m_Logger;
    PacketDispatcher& m_Dispatcher;
    UriFileList m_UriFileList;
    std::unordered_map<uint32_t, InputStream> m_ToCpuPktioStreams;
    StreamMode m_StreamMode;
    // Per TSIIDX, whether or not it has a stream, the CPU routes that the
    // route events put in force, each PID once, in the order they came.
    std::unordered_map<uint32_t, std::vector<CpuRoute>> m_CpuRoutes;
    // Per TSIIDX, the inputs with a file in the table, in the order they came.
    std::unordered_map<uint32_t, std::vector<Input>> m_Inputs;
    // The routes (TSIIDX, PID) that lost their last entry in this check.
    std::vector<std::pair<uint32_t, uint32_t>> m_HeldRouteRemovals;
    // Streams of inputs removed in this check: told to stop, not yet joined.
    std::unordered_map<uint32_t, std::unique_ptr<PktioStreamIn>> m_StoppingStreams;
};

}  // namespace Orv::Utils
