#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <spdlog/logger.h>

#include "orv/logging/logger_name.h"
#include "orv/ts_basics/ll_tspackets.h"
#include "orv/ts_basics/pid_filter.h"
#include "tspacket_streaming/packet_dispatcher.h"
#include "tspacket_streaming/rate_adapter.h"
#include "tspacket_streaming/stop_signal.h"
#include "tspacket_streaming/ts_file_reader.h"

namespace Orv::Utils {

// Plays one transport-stream file, once, into the dispatcher on behalf of the
// input with the given TSIIDX. The first route starts the stream's thread,
// which reads the file, offers every packet to the rate adapter and sends the
// released packets whose PID is routed. routePid and stopRoutePid are called
// on the monitor thread; the stream thread holds the stream's mutex only while
// it looks a released packet's PID up in the filter, never while it paces,
// reads or writes, so a route change takes effect from the next released
// packet on, in the middle of a run of records too, and waits for nothing
// else. An error in the stream thread is logged and ends this stream only.
class PktioStreamIn {
public:
    // Opens the file without waiting for a FIFO's writer; a failed open shows
    // as the read error of the thread.
    PktioStreamIn(const std::string& file, uint32_t tsiidx, std::unique_ptr<IRateAdapter>&& adapter,
                  PacketDispatcher& dispatcher);
    PktioStreamIn(const PktioStreamIn&) = delete;
    PktioStreamIn& operator=(const PktioStreamIn&) = delete;
    // requestStop, then joins the thread.
    virtual ~PktioStreamIn();

    void routePid(uint32_t pid);
    // Routes them all before the thread, if this starts it, releases its
    // first packet: a stream that starts with several routes loses none of
    // its first packets to a route that came a moment after the first.
    void routePids(const std::vector<uint32_t>& pids);
    void stopRoutePid(uint32_t pid);
    // Tells the thread to stop and returns without waiting for it, so that
    // many streams can be told first and joined after; callable from any
    // thread, again and again, before any route too. Every wait of the
    // stream ends at once: a pacing sleep, a wait for the file's data, for
    // the device's turn, a reader or room; a record that the device has taken
    // in part gets half a second for the rest. A routed record that could not
    // be written is dropped with a warning.
    void requestStop() noexcept;

private:
    void streamThread();
    void streamFile();
    void writeHeader(Orv::Ts::LowlevInTSPacket& packet) const;
    bool readPacket(Orv::Ts::LowlevInTSPacket& packet);
    void carryOut(int answer);
    void releasePackets(int count);
    bool isRouted(uint32_t pid);
    void countDelivery(PacketDispatcher::Delivery delivery);
    void warnOfUnwrittenRecords() const;

    ORVEL_DECLARE_LOGGER_NAME;
    std::shared_ptr<spdlog::logger> m_Logger;
    uint32_t m_TSIIDX;
    TsFileReader m_File;
    std::mutex m_Mutex;  // guards m_PidFilter
    std::unique_ptr<std::thread> m_StreamThread;
    std::unique_ptr<IRateAdapter> m_RateAdapter;
    PacketDispatcher& m_Dispatcher;
    Orv::Ts::Misc::PidFilter m_PidFilter;
    StopSignal m_Stop;
    std::string m_FileName;
    std::deque<Orv::Ts::LowlevInTSPacket> m_PacketBuffer;  // stream thread only
    uint64_t m_UnwrittenRecords = 0;                       // stream thread only: none of them written
    uint64_t m_GivenUpRecords = 0;                         // stream thread only: taken in part
};

}  // namespace Orv::Utils
