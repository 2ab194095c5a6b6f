#include "tspacket_streaming/packet_dispatcher.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include <spdlog/spdlog.h>

#include "orv/cpp_utils/errors.h"
#include "orv/logging/logsystem.h"
#include "tspacket_streaming/stop_signal.h"

namespace Orv::Utils {

namespace {

// Waking the next stream for its turn leaves the device idle for about as
// long as a hundred records take: runs of 400 keep streams at maximum rate
// near the rate of one, while a waiter waits about a millisecond per stream
// ahead of it. A paced stream's run ends at its batch's wait (100 records).
constexpr uint32_t RunRecords = 400;
// Linux tells the writer of a FIFO that a reader has come only by ending a
// blocking open(), which nothing but a signal would end on a stop. So the
// holder of the turn tries a non-blocking open this often, asleep on its
// stop's descriptor in between; the other streams wait in the turn.
constexpr std::chrono::milliseconds ReaderCheckInterval{10};
// What a device that has taken part of a record gets for the rest of it once
// the stop has come.
constexpr std::chrono::milliseconds RestOfRecordGrace{500};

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
    , m_Turn(RunRecords)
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

PacketDispatcher::Delivery PacketDispatcher::dispatch(Orv::Ts::LowlevInTSPacket& packet, const StopSignal& caller)
{
    const uint8_t* record = packet.getWriteData();
    if (!m_Turn.take(caller)) {
        return Delivery::NotWritten;
    }
    Outcome outcome = m_Failed ? Outcome::Failed : awaitReader(caller);
    if (outcome == Outcome::Done) {
        outcome = writeRecord(record, packet.getTotalSize(), caller);
    }
    switch (outcome) {
    case Outcome::Done:
        m_Turn.recordWritten(caller);
        return Delivery::Written;
    case Outcome::Cancelled:
        m_Turn.release(caller);  // the caller is stopping: the next one goes on
        return Delivery::NotWritten;
    case Outcome::Torn:
        // Whatever came next would be out of step with the records.
        m_Failed = true;
        m_Turn.release(caller);
        return Delivery::GivenUp;
    case Outcome::Failed:
        break;
    }
    m_Failed = true;
    m_Turn.release(caller);
    throw Orv::CppUtil::IOError(writeFailureText(m_FileName), __FILE__, __LINE__);
}

void PacketDispatcher::endRun(const StopSignal& caller) noexcept
{
    m_Turn.release(caller);
}

void PacketDispatcher::interruptWaits() noexcept
{
    m_Turn.interrupt();
}

// A terminal as the device must not become the emulator's controlling one,
// whose hang-up would end it.
void PacketDispatcher::openDevice()
{
    m_Fd = ::open(m_FileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
}

PacketDispatcher::Outcome PacketDispatcher::awaitReader(const StopSignal& caller)
{
    while (m_AwaitingReader) {
        openDevice();
        if (m_Fd != -1) {
            m_AwaitingReader = false;
        } else if (errno != ENXIO) {
            return Outcome::Failed;
        } else if (caller.isRequestedWithin(ReaderCheckInterval)) {
            return Outcome::Cancelled;
        }
    }
    return Outcome::Done;
}

// A record no longer than PIPE_BUF goes into a pipe whole or not at all; a
// device that takes part of it (a terminal, a socket) gets the rest before
// any other record, and after a stop for a grace only.
PacketDispatcher::Outcome PacketDispatcher::writeRecord(const uint8_t* record, size_t size, const StopSignal& caller)
{
    size_t written = 0;
    std::chrono::steady_clock::time_point giveUpAt{};
    while (written < size) {
        const ssize_t count = writeToDevice(record + written, size - written);
        if (count > 0) {
            written += static_cast<size_t>(count);
        } else if (count == 0 || (errno != EAGAIN && errno != EINTR)) {
            cutBack(written);
            return Outcome::Failed;
        } else if (written == 0) {
            if (!awaitRoom(caller)) {
                return Outcome::Cancelled;
            }
        } else if (!awaitRestOfRecord(caller, giveUpAt)) {
            return Outcome::Torn;
        }
    }
    return Outcome::Done;
}

ssize_t PacketDispatcher::writeToDevice(const uint8_t* data, size_t size)
{
    return ::write(m_Fd, data, size);
}

// False when the stop comes first.
bool PacketDispatcher::awaitRoom(const StopSignal& caller) const
{
    return pollForRoom(&caller, -1) && !caller.isRequested();
}

// After the stop the device gets the grace from then on, and no more.
bool PacketDispatcher::awaitRestOfRecord(const StopSignal& caller,
                                         std::chrono::steady_clock::time_point& giveUpAt) const
{
    if (!caller.isRequested() && awaitRoom(caller)) {
        return true;
    }
    const auto now = std::chrono::steady_clock::now();
    if (giveUpAt == std::chrono::steady_clock::time_point{}) {
        giveUpAt = now + RestOfRecordGrace;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(giveUpAt - now);
    return left.count() > 0 && pollForRoom(nullptr, static_cast<int>(left.count()));
}

// True when the device reports room or an error, which the next write shows;
// false when stop turned readable or the timeout passed first.
bool PacketDispatcher::pollForRoom(const StopSignal* stop, int timeoutMs) const
{
    pollfd waited[2] = {{m_Fd, POLLOUT, 0}, {stop != nullptr ? stop->fd() : -1, POLLIN, 0}};
    while (true) {
        const int ready = ::poll(waited, 2, timeoutMs);
        if (ready >= 0 || errno != EINTR) {
            return waited[0].revents != 0;
        }
    }
}

// A regular file keeps only whole records: the part of the failed one goes.
void PacketDispatcher::cutBack(size_t written) const
{
    struct stat status {};
    if (written == 0 || ::fstat(m_Fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        return;
    }
    const off_t end = ::lseek(m_Fd, 0, SEEK_CUR);
    const auto torn = static_cast<off_t>(written);
    if (end >= torn) {
        // The write error is raised either way.
        [[maybe_unused]] const int cut = ::ftruncate(m_Fd, end - torn);
    }
}

}  // namespace Orv::Utils
