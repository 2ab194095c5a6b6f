#include "tspacket_streaming/packet_dispatcher.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <thread>

#include <spdlog/spdlog.h>

#include "orv/cpp_utils/errors.h"
#include "orv/logging/logsystem.h"

namespace Orv::Utils {

namespace {

constexpr int CancelCheckIntervalMs = 10;
// Streams at maximum rate contend for every record: a hand-over wakes a
// sleeping thread, so it is kept for a stream that has fallen well behind.
constexpr std::chrono::milliseconds StarvationLimit{50};

std::string writeFailureText(const std::string& fileName)
{
    return "Failed writing TS packets to file: \"" + fileName + "\"";
}

bool isFifo(const std::string& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISFIFO(status.st_mode);
}

}  // namespace

PacketDispatcher::PacketDispatcher(const std::string& file)
    : m_Logger(Orv::Log::getLogsystem()->getLogger(_ORVELMACRO_loggerName()))
    , m_Mutex(StarvationLimit)
    , m_FileName(file)
{
    openDevice();
    if (m_Fd == -1) {
        // Opening a FIFO for writing without waiting fails while it has no
        // reader; the first record waits for one.
        m_AwaitingReader = errno == ENXIO && isFifo(m_FileName);
        m_Failed = !m_AwaitingReader;
    }
}

PacketDispatcher::~PacketDispatcher()
{
    SPDLOG_LOGGER_CALL(m_Logger, spdlog::level::debug, "Destroy PacketDispatcher");
    if (m_Fd != -1) {
        ::close(m_Fd);
    }
}

bool PacketDispatcher::dispatch(Orv::Ts::LowlevInTSPacket& packet, const std::atomic<bool>& cancel)
{
    if (!m_Mutex.lock(cancel)) {
        return false;
    }
    std::lock_guard<FairMutex> lock(m_Mutex, std::adopt_lock);
    const uint8_t* record = packet.getWriteData();
    Outcome outcome = m_Failed ? Outcome::Failed : awaitReader(cancel);
    if (outcome == Outcome::Done) {
        outcome = writeRecord(record, packet.getTotalSize(), cancel);
    }
    if (outcome == Outcome::Failed) {
        m_Failed = true;
        throw Orv::CppUtil::IOError(writeFailureText(m_FileName), __FILE__, __LINE__);
    }
    return outcome == Outcome::Done;
}

void PacketDispatcher::openDevice()
{
    m_Fd = ::open(m_FileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666);
}

PacketDispatcher::Outcome PacketDispatcher::awaitReader(const std::atomic<bool>& cancel)
{
    while (m_AwaitingReader) {
        openDevice();
        if (m_Fd != -1) {
            m_AwaitingReader = false;
        } else if (errno != ENXIO) {
            return Outcome::Failed;
        } else if (cancel) {
            return Outcome::Cancelled;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(CancelCheckIntervalMs));
        }
    }
    return Outcome::Done;
}

// A record no longer than PIPE_BUF goes into a pipe whole or not at all; a
// device that takes part of it gets the rest before anything else, even when
// cancel comes meanwhile, so that no record is left half-written.
PacketDispatcher::Outcome PacketDispatcher::writeRecord(const uint8_t* record, size_t size,
                                                        const std::atomic<bool>& cancel)
{
    size_t written = 0;
    while (written < size) {
        const ssize_t count = ::write(m_Fd, record + written, size - written);
        if (count > 0) {
            written += static_cast<size_t>(count);
        } else if (count < 0 && errno != EAGAIN && errno != EINTR) {
            return Outcome::Failed;
        } else if (!awaitRoom(cancel, written != 0)) {
            return Outcome::Cancelled;
        }
    }
    return Outcome::Done;
}

// False when cancel is set before any byte of the record went out.
bool PacketDispatcher::awaitRoom(const std::atomic<bool>& cancel, bool started) const
{
    pollfd device{m_Fd, POLLOUT, 0};
    while (::poll(&device, 1, CancelCheckIntervalMs) == 0) {
        if (cancel && !started) {
            return false;
        }
    }
    return true;
}

}  // namespace Orv::Utils
