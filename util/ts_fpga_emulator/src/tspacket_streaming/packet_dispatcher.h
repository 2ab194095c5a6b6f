#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <spdlog/logger.h>

#include "orv/logging/logger_name.h"
#include "orv/ts_basics/ll_tspackets.h"
#include "tspacket_streaming/fair_mutex.h"

namespace Orv::Utils {

// The one writer of the packet-I/O data device. Each record (the whole
// container of a packet: 4 header bytes, then the 188-byte packet) goes out
// in one write under one mutex, so records of concurrent streams never mix.
//
// Nothing at the other end may block a caller for good. The device is opened
// without waiting: a FIFO without a reader is opened by the first record that
// finds one. A record that the device does not take at once (no reader yet,
// a full FIFO) waits, and so do the other callers, which keeps every record
// whole; each waiting caller looks at its cancel flag at least every 10 ms.
//
// A device that cannot be opened does not fail construction; it shows as the
// IOError of the first dispatch, as does every later call once a write has
// failed.
class PacketDispatcher {
public:
    // Creates a regular file of that name if none exists; empties an existing one.
    explicit PacketDispatcher(const std::string& file);
    PacketDispatcher(const PacketDispatcher&) = delete;
    PacketDispatcher& operator=(const PacketDispatcher&) = delete;
    virtual ~PacketDispatcher();

    // Called from any stream thread. False when cancel was set before any
    // byte of the record went out: the record is not written. Throws
    // Orv::CppUtil::IOError when the record cannot be written, TsPacketError
    // for a dead packet.
    bool dispatch(Orv::Ts::LowlevInTSPacket& packet, const std::atomic<bool>& cancel);

private:
    enum class Outcome { Done, Cancelled, Failed };

    void openDevice();
    Outcome awaitReader(const std::atomic<bool>& cancel);
    Outcome writeRecord(const uint8_t* record, size_t size, const std::atomic<bool>& cancel);
    bool awaitRoom(const std::atomic<bool>& cancel, bool started) const;

    ORVEL_DECLARE_LOGGER_NAME;
    std::shared_ptr<spdlog::logger> m_Logger;
    FairMutex m_Mutex;
    int m_Fd = -1;
    bool m_AwaitingReader = false;  // a FIFO that had no reader yet
    bool m_Failed = false;          // never cleared: every later record fails too
    std::string m_FileName;
};

}  // namespace Orv::Utils
