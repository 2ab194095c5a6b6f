#pragma once

#include <fstream>
#include <memory>
#include <mutex>
#include <string>

#include <spdlog/logger.h>

#include "orv/logging/logger_name.h"
#include "orv/ts_basics/ll_tspackets.h"

namespace Orv::Utils {

// The one writer of the packet-I/O data device. Each record (the whole
// container of a packet: 4 header bytes, then the 188-byte packet) is written
// and flushed under one mutex, so records of concurrent streams never mix.
// A device that cannot be opened does not fail construction; it shows as the
// IOError of the first dispatch, as does every later call once the device
// stream has failed.
class PacketDispatcher {
public:
    // Creates a regular file of that name if none exists; empties an existing one.
    explicit PacketDispatcher(const std::string& file);
    PacketDispatcher(const PacketDispatcher&) = delete;
    PacketDispatcher& operator=(const PacketDispatcher&) = delete;
    virtual ~PacketDispatcher();

    // Called from any stream thread. Throws Orv::CppUtil::IOError when the
    // record cannot be written or flushed, TsPacketError for a dead packet.
    void dispatch(Orv::Ts::LowlevInTSPacket& packet);

private:
    ORVEL_DECLARE_LOGGER_NAME;
    std::shared_ptr<spdlog::logger> m_Logger;
    std::mutex m_Mutex;
    std::fstream m_File;
    std::string m_FileName;
};

}  // namespace Orv::Utils
