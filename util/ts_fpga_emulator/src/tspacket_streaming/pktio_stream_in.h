#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <thread>

#include <spdlog/logger.h>

#include "orv/logging/logger_name.h"
#include "orv/ts_basics/ll_tspackets.h"
#include "orv/ts_basics/pid_filter.h"
#include "tspacket_streaming/fair_mutex.h"
#include "tspacket_streaming/packet_dispatcher.h"
#include "tspacket_streaming/rate_adapter.h"
#include "tspacket_streaming/ts_file_reader.h"

namespace Orv::Utils {

// Plays one transport-stream file, once, into the dispatcher on behalf of the
// input with the given TSIIDX. The first routePid starts the stream's thread,
// which reads the file, offers every packet to the rate adapter and sends the
// released packets whose PID is routed. routePid and stopRoutePid are called
// on the monitor thread; the stream thread holds the stream's mutex only while
// it looks a released packet's PID up in the filter, never while it paces,
// reads or writes, so a route change takes effect from the next released
// packet on and waits for nothing else. An error in the stream thread is
// logged and ends this stream only.
class PktioStreamIn {
public:
    // Opens the file without waiting for a FIFO's writer; a failed open shows
    // as the read error of the thread.
    PktioStreamIn(const std::string& file, uint32_t tsiidx, std::unique_ptr<IRateAdapter>&& adapter,
                  PacketDispatcher& dispatcher);
    PktioStreamIn(const PktioStreamIn&) = delete;
    PktioStreamIn& operator=(const PktioStreamIn&) = delete;
    // Stops the thread and joins it: a pacing sleep, a wait for the file's
    // data or for the device to take a record ends at once (within 10 ms).
    // A routed record that could not be written is dropped with a warning.
    virtual ~PktioStreamIn();

    // Tells the thread to stop and returns without waiting for it, so that
    // many streams can be told first and joined after. Called from the thread
    // that will destroy the stream; any number of times, before any route
    // too. Nothing is sent once it has returned but a record under way.
    void requestStop();

    void routePid(uint32_t pid);
    void stopRoutePid(uint32_t pid);

private:
    void streamThread();
    void streamFile();
    void writeHeader(Orv::Ts::LowlevInTSPacket& packet) const;
    bool readPacket(Orv::Ts::LowlevInTSPacket& packet);
    void carryOut(int answer);
    void releasePackets(int count);
    bool isRouted(uint32_t pid);
    void warnOfUnwrittenRecords() const;

    ORVEL_DECLARE_LOGGER_NAME;
    std::shared_ptr<spdlog::logger> m_Logger;
    uint32_t m_TSIIDX;
    TsFileReader m_File;
    FairMutex m_Mutex;  // guards m_PidFilter
    std::unique_ptr<std::thread> m_StreamThread;
    std::unique_ptr<IRateAdapter> m_RateAdapter;
    PacketDispatcher& m_Dispatcher;
    Orv::Ts::Misc::PidFilter m_PidFilter;
    std::atomic<bool> m_Stop;  // set by the destructor
    std::string m_FileName;
    std::deque<Orv::Ts::LowlevInTSPacket> m_PacketBuffer;  // stream thread only
    uint64_t m_UnwrittenRecords = 0;                       // stream thread only
};

}  // namespace Orv::Utils
