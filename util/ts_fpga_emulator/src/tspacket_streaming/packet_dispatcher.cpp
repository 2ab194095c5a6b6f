#include "tspacket_streaming/packet_dispatcher.h"

#include <ios>

#include <spdlog/spdlog.h>

#include "orv/cpp_utils/errors.h"
#include "orv/logging/logsystem.h"

namespace Orv::Utils {

namespace {

std::string writeFailureText(const std::string& fileName)
{
    return "Failed writing TS packets to file: \"" + fileName + "\"";
}

}  // namespace

PacketDispatcher::PacketDispatcher(const std::string& file)
    : m_Logger(Orv::Log::getLogsystem()->getLogger(_ORVELMACRO_loggerName()))
    , m_File(file, std::ios::out | std::ios::binary)
    , m_FileName(file)
{
}

PacketDispatcher::~PacketDispatcher()
{
    SPDLOG_LOGGER_CALL(m_Logger, spdlog::level::debug, "Destroy PacketDispatcher");
}

void PacketDispatcher::dispatch(Orv::Ts::LowlevInTSPacket& packet)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    const uint8_t* record = packet.getWriteData();
    m_File.write(reinterpret_cast<const char*>(record), static_cast<std::streamsize>(packet.getTotalSize()));
    if (!m_File) {
        throw Orv::CppUtil::IOError(writeFailureText(m_FileName), __FILE__, __LINE__);
    }
    // The stream is buffered: the record reaches the device only here, so an
    // unchecked flush would lose a failing record without a word.
    m_File.flush();
    if (!m_File) {
        throw Orv::CppUtil::IOError(writeFailureText(m_FileName), __FILE__, __LINE__);
    }
}

}  // namespace Orv::Utils
