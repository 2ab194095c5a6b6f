#include "tspacket_streaming/pktio_stream_in.h"

#include <exception>
#include <mutex>
#include <utility>

#include <spdlog/spdlog.h>

#include "orv/cpp_utils/errors.h"
#include "orv/logging/logsystem.h"
#include "tspacket_streaming/pktio_record.h"

namespace Orv::Utils {

PktioStreamIn::PktioStreamIn(const std::string& file, uint32_t tsiidx, std::unique_ptr<IRateAdapter>&& adapter,
                             PacketDispatcher& dispatcher)
    : m_Logger(Orv::Log::getLogsystem()->getLogger(_ORVELMACRO_loggerName()))
    , m_TSIIDX(tsiidx)
    , m_File(file)
    , m_RateAdapter(std::move(adapter))
    , m_Dispatcher(dispatcher)
    , m_FileName(file)
{
    SPDLOG_LOGGER_CALL(m_Logger, spdlog::level::debug, "Create PktioStreamIn");
    m_PidFilter.blockAll();
}

PktioStreamIn::~PktioStreamIn()
{
    SPDLOG_LOGGER_CALL(m_Logger, spdlog::level::debug, "Destroy PktioStreamIn");
    requestStop();
    if (m_StreamThread) {
        m_StreamThread->join();
    }
    SPDLOG_LOGGER_CALL(m_Logger, spdlog::level::debug, "Joined with PktioStreamIn streaming thread");
}

// The waits of the file and of the device's poll() see the descriptor; the
// pacing sleep and the wait for the device's turn are told.
void PktioStreamIn::requestStop() noexcept
{
    m_Stop.request();
    m_RateAdapter->interruptDelay();
    m_Dispatcher.interruptWaits();
}

void PktioStreamIn::routePid(uint32_t pid)
{
    routePids({pid});
}

// The thread's first look at the filter waits for the mutex, so every PID is
// routed before any packet is released.
void PktioStreamIn::routePids(const std::vector<uint32_t>& pids)
{
    for (const uint32_t pid : pids) {
        SPDLOG_LOGGER_CALL(m_Logger, spdlog::level::debug, "Add PID {} to stream", pid);
    }
    std::lock_guard<std::mutex> lock(m_Mutex);
    for (const uint32_t pid : pids) {
        m_PidFilter.addPid(pid);
    }
    if (!m_StreamThread && !pids.empty()) {
        m_StreamThread = std::make_unique<std::thread>([this] { streamThread(); });
    }
}

void PktioStreamIn::stopRoutePid(uint32_t pid)
{
    SPDLOG_LOGGER_CALL(m_Logger, spdlog::level::debug, "Remove PID {} from stream", pid);
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_PidFilter.removePid(pid);
}

void PktioStreamIn::streamThread()
{
    SPDLOG_LOGGER_CALL(m_Logger, spdlog::level::debug,
                       "Starting stream thread. Streaming packets from file {} to TSIIDX {}", m_FileName, m_TSIIDX);
    try {
        streamFile();
    } catch (const std::exception& error) {
        // An exception leaving a thread would abort the whole emulator: only
        // this stream's work ends, the other streams go on.
        SPDLOG_LOGGER_CALL(m_Logger, spdlog::level::err, "Stream of TSIIDX {} stopped: {}", m_TSIIDX, error.what());
    }
    m_Dispatcher.endRun(m_Stop);
    // A paced stream holds up to 10000 packets: freed here, streams stopped
    // together free theirs side by side rather than one by one as each is
    // destroyed.
    m_PacketBuffer.clear();
    warnOfUnwrittenRecords();
    SPDLOG_LOGGER_CALL(m_Logger, spdlog::level::debug, "Stopping packet stream thread for TSIIDX {} with file {}",
                       m_TSIIDX, m_FileName);
}

void PktioStreamIn::streamFile()
{
    Orv::Ts::LowlevInTSPacket packet(Orv::Ts::TotalPacketSize<PktioRecordSize>{});
    writeHeader(packet);
    bool complete = readPacket(packet);
    while (!m_Stop.isRequested() && complete) {
        m_PacketBuffer.push_back(std::move(packet));
        packet.reset();
        writeHeader(packet);
        // The next packet is read before this one is offered: a packet that
        // less than a whole packet follows is the last one, so a trailing
        // partial packet cannot strand what the adapter holds back.
        complete = readPacket(packet);
        carryOut(m_RateAdapter->bufferPacket(m_PacketBuffer.back(), !complete));
    }
    // The file is played once, never rewound.
}

void PktioStreamIn::writeHeader(Orv::Ts::LowlevInTSPacket& packet) const
{
    uint8_t* header = packet.getWriteData();
    for (uint32_t byte = 0; byte < PktioRecordTsiidxBytes; ++byte) {
        header[byte] = static_cast<uint8_t>(m_TSIIDX >> (8 * byte));
    }
}

// False at the end of the file, a trailing partial packet included, and when
// the stream is being stopped while it waits for a FIFO's data. The other
// streams write while this one may wait for its file.
bool PktioStreamIn::readPacket(Orv::Ts::LowlevInTSPacket& packet)
{
    if (!m_File.hasBuffered(Orv::Ts::TSPacket::PacketSize)) {
        m_Dispatcher.endRun(m_Stop);
    }
    const TsFileReader::Result result = m_File.read(packet.getData(), Orv::Ts::TSPacket::PacketSize, m_Stop);
    if (result != TsFileReader::Result::Failed) {
        return result == TsFileReader::Result::Complete;
    }
    throw Orv::CppUtil::IOError("Unknown error occurred when reading from \"" + m_FileName + "\"", __FILE__, __LINE__);
}

// A run of records ends where the adapter holds packets back: the stream
// goes on reading its file, which is no reason to keep the others from the
// device. A paced stream that refills its reserve reads thousands of packets
// between two released ones.
void PktioStreamIn::carryOut(int answer)
{
    if (answer > 0) {
        releasePackets(answer);
    } else if (answer == -1) {
        m_PacketBuffer.pop_front();
    } else {
        m_Dispatcher.endRun(m_Stop);
    }
}

// The filter is applied here, not when reading: unrouted packets take their
// share of the pacing like all others. It is looked at for every packet as it
// is released, so a route change holds from the next one on, within a run of
// records at the device too. A paced batch can span thousands of packet
// intervals (seconds to minutes at low rates), so a stream being stopped
// leaves it at the next packet rather than holding up the exit; a delay cut
// short for that sends nothing.
void PktioStreamIn::releasePackets(int count)
{
    for (int released = 0; released < count; ++released) {
        if (m_RateAdapter->nextDelayMayWait()) {
            m_Dispatcher.endRun(m_Stop);
        }
        m_RateAdapter->delayPacket();
        if (m_Stop.isRequested()) {
            return;
        }
        Orv::Ts::LowlevInTSPacket& front = m_PacketBuffer.front();
        if (isRouted(front.getPID())) {
            countDelivery(m_Dispatcher.dispatch(front, m_Stop));
        }
        m_PacketBuffer.pop_front();
    }
}

// Only the look-up holds the mutex: a record that waits for the device must
// not hold up a route change.
bool PktioStreamIn::isRouted(uint32_t pid)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_PidFilter.isPassed(pid);
}

void PktioStreamIn::countDelivery(PacketDispatcher::Delivery delivery)
{
    if (delivery == PacketDispatcher::Delivery::NotWritten) {
        ++m_UnwrittenRecords;
    } else if (delivery == PacketDispatcher::Delivery::GivenUp) {
        ++m_GivenUpRecords;
    }
}

void PktioStreamIn::warnOfUnwrittenRecords() const
{
    const uint64_t dropped = m_UnwrittenRecords + m_GivenUpRecords;
    if (dropped == 0) {
        return;
    }
    const std::string inPart =
        m_GivenUpRecords == 0 ? std::string() : fmt::format(", {} of them taken only in part", m_GivenUpRecords);
    SPDLOG_LOGGER_CALL(m_Logger, spdlog::level::warn,
                       "Dropped {} record(s) of TSIIDX {}: the packet-I/O data device did not take them before the "
                       "stream ended{}",
                       dropped, m_TSIIDX, inPart);
}

}  // namespace Orv::Utils
