#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <sys/types.h>

#include <spdlog/logger.h>

#include "orv/logging/logger_name.h"
#include "orv/ts_basics/ll_tspackets.h"
#include "tspacket_streaming/device_turn.h"

namespace Orv::Utils {

class StopSignal;

// The one writer of the packet-I/O data device. Each record (the whole
// container of a packet: 4 header bytes, then the 188-byte packet) goes out
// in one write by the stream thread that holds the device's turn, so records
// of concurrent streams never mix; nothing is queued or batched. A stream
// keeps the turn for a run of its records, so that several streams do not
// pay a hand-over per record; it ends its run (endRun) before it waits for
// anything but the device.
//
// Nothing at the other end may block a caller for good. The device is opened
// without waiting: a FIFO without a reader is opened by the first record that
// finds one. A record that the device does not take at once (no reader yet,
// a full FIFO, a device that took part of it) waits in the turn, the other
// streams behind it; every one of these waits ends when the caller's stop is
// requested, a record that the device has taken in part after a grace of
// half a second for the rest.
//
// A device that cannot be opened does not fail construction; it shows as the
// IOError of the first dispatch, as does every later call once a write has
// failed or a record has been given up part-way.
class PacketDispatcher {
public:
    enum class Delivery {
        Written,     // the whole record went out
        NotWritten,  // the caller's stop came before any byte of it did
        GivenUp,     // the stop came in the middle of it, and the device took no more
    };

    // Creates a regular file of that name if none exists; empties an existing one.
    explicit PacketDispatcher(const std::string& file);
    PacketDispatcher(const PacketDispatcher&) = delete;
    PacketDispatcher& operator=(const PacketDispatcher&) = delete;
    virtual ~PacketDispatcher();

    // Called from any stream thread, with the stream's stop. Throws
    // Orv::CppUtil::IOError when the record cannot be written, TsPacketError
    // for a dead packet.
    Delivery dispatch(Orv::Ts::LowlevInTSPacket& packet, const StopSignal& caller);
    // Lets the other streams write; nothing when caller holds no turn.
    void endRun(const StopSignal& caller) noexcept;
    // Called when a caller's stop has been requested: ends its wait for the turn.
    void interruptWaits() noexcept;

protected:
    // The device's write(), open to a test double of a device that takes
    // part of a record: which terminals do, but not when a test wants.
    virtual ssize_t writeToDevice(const uint8_t* data, size_t size);

private:
    enum class Outcome { Done, Cancelled, Torn, Failed };

    void openDevice();
    Outcome awaitReader(const StopSignal& caller);
    Outcome writeRecord(const uint8_t* record, size_t size, const StopSignal& caller);
    bool awaitRoom(const StopSignal& caller) const;
    bool awaitRestOfRecord(const StopSignal& caller, std::chrono::steady_clock::time_point& giveUpAt) const;
    bool pollForRoom(const StopSignal* stop, int timeoutMs) const;
    void cutBack(size_t written) const;

    ORVEL_DECLARE_LOGGER_NAME;
    std::shared_ptr<spdlog::logger> m_Logger;
    DeviceTurn m_Turn;
    // The device; only the holder of the turn touches it after construction.
    int m_Fd = -1;
    bool m_AwaitingReader = false;  // a FIFO that had no reader yet
    bool m_Failed = false;          // never cleared: every later record fails too
    std::string m_FileName;
};

}  // namespace Orv::Utils
