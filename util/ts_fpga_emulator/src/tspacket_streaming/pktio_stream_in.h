#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <spdlog/logger.h>

#include "orv/logging/logger_name.h"
#include "orv/ts_basics/ll_tspackets.h"
#include "orv/ts_basics/pid_filter.h"
#include "tspacket_streaming/packet_dispatcher.h"
#include "tspacket_streaming/rate_adapter.h"

namespace Orv::Utils {

// Plays one transport-stream file, once, into the dispatcher on behalf of the
// input with the given TSIIDX. The first routePid starts the stream's thread,
// which reads the file, offers every packet to the rate adapter and sends the
// released packets whose PID is routed. routePid and stopRoutePid are called
// on the monitor thread and wait while the stream thread releases a batch
// (pacing sleeps included); lock order: the stream's mutex, then the
// dispatcher's. An error in the stream thread is logged and ends this stream
// only.
class PktioStreamIn {
public:
    // Opens the file; a failed open shows as the read error of the thread.
    PktioStreamIn(const std::string& file, uint32_t tsiidx, std::unique_ptr<IRateAdapter>&& adapter,
                  PacketDispatcher& dispatcher);
    PktioStreamIn(const PktioStreamIn&) = delete;
    PktioStreamIn& operator=(const PktioStreamIn&) = delete;
    // Stops the thread after its current release batch and joins it.
    virtual ~PktioStreamIn();

    void routePid(uint32_t pid);
    void stopRoutePid(uint32_t pid);

private:
    void streamThread();
    void streamFile();
    void writeHeader(Orv::Ts::LowlevInTSPacket& packet) const;
    bool readPacket(Orv::Ts::LowlevInTSPacket& packet);
    void carryOut(int answer);
    void releasePackets(int count);

    ORVEL_DECLARE_LOGGER_NAME;
    std::shared_ptr<spdlog::logger> m_Logger;
    uint32_t m_TSIIDX;
    std::unique_ptr<char[]> m_ReadBuffer;  // the file stream's buffer; outlives it
    std::fstream m_File;
    std::mutex m_Mutex;  // guards m_PidFilter; held for a whole release batch
    std::unique_ptr<std::thread> m_StreamThread;
    std::unique_ptr<IRateAdapter> m_RateAdapter;
    PacketDispatcher& m_Dispatcher;
    Orv::Ts::Misc::PidFilter m_PidFilter;
    std::atomic<bool> m_Stop;
    std::string m_FileName;
    std::deque<Orv::Ts::LowlevInTSPacket> m_PacketBuffer;  // stream thread only
};

}  // namespace Orv::Utils
