/*
 * Reads a FIFO on a thread of its own and hands the bytes to a sink, while callers pause it, limit
 * it or wait for its writer to close. The callers only change flags and limits under the mutex and
 * then write to an eventfd, which gets the thread out of its poll to look at them again. The
 * thread answers through the condition variable: idle for a pause, writer gone for a drain. The
 * sink runs on that thread.
 */
#include "orv/testing/fifo_reader.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "orv/testing/fifo_fill.h"
#include "orv/tools/pktio_record_check.h"

namespace Orv::Testing {

namespace {

// As much as a FIFO's default capacity holds: one read takes all that waits.
constexpr std::size_t ChunkSize = 1 << 16;

}  // namespace

FifoReader::FifoReader(const std::string& fifoPath, Sink sink)
    : m_Sink(std::move(sink))
{
    // Without O_NONBLOCK the open would wait here until a writer came.
    m_Fd = ::open(fifoPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (m_Fd == -1) {
        throw std::system_error(errno, std::generic_category(), "open " + fifoPath);
    }
    m_WakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_WakeFd == -1) {
        // The close may change errno, so it is kept for the exception.
        const int err = errno;
        ::close(m_Fd);
        throw std::system_error(err, std::generic_category(), "eventfd");
    }
    m_Thread = std::thread(&FifoReader::read, this);  // last: the object is complete
}

FifoReader::~FifoReader()
{
    {
        const std::lock_guard<std::mutex> lock(m_Mutex);
        m_Stop = true;
    }
    wake();
    // The thread polls and reads both descriptors, so they are closed only after it has ended.
    m_Thread.join();
    ::close(m_WakeFd);
    ::close(m_Fd);
}

void FifoReader::pause()
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    m_Paused = true;
    wake();
    // The thread sets idle under the mutex between two reads, so once this returns no chunk is on
    // its way to the sink.
    m_Changed.wait(lock, [this] { return m_Idle; });
}

void FifoReader::resume()
{
    {
        const std::lock_guard<std::mutex> lock(m_Mutex);
        m_Paused = false;
    }
    wake();
}

void FifoReader::allowUpTo(uint64_t records)
{
    {
        const std::lock_guard<std::mutex> lock(m_Mutex);
        // So many records that their bytes cannot be counted allow them all.
        constexpr uint64_t Countable = UINT64_MAX / Orv::Tools::PktioRecordCheck::RecordSize;
        m_AllowedBytes = records > Countable ? UINT64_MAX : records * Orv::Tools::PktioRecordCheck::RecordSize;
    }
    wake();
}

uint64_t FifoReader::bytes() const
{
    const std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Bytes;
}

uint64_t FifoReader::records() const
{
    // Only whole records count: 400 bytes are 2 records.
    return bytes() / Orv::Tools::PktioRecordCheck::RecordSize;
}

bool FifoReader::full() const
{
    const std::optional<FifoFill> fill = fifoFill(m_Fd);
    return fill && fill->full();
}

bool FifoReader::drain(std::chrono::milliseconds timeout)
{
    resume();
    std::unique_lock<std::mutex> lock(m_Mutex);
    return m_Changed.wait_for(lock, timeout, [this] { return m_WriterGone; });
}

void FifoReader::read()
{
    std::vector<uint8_t> buffer(ChunkSize);
    while (true) {
        bool reading = false;
        {
            const std::lock_guard<std::mutex> lock(m_Mutex);
            if (m_Stop) {
                return;
            }
            // Once the writer has gone the thread stays idle for good, so a FIFO opened again by
            // another writer is not read on.
            m_Idle = m_Paused || m_WriterGone || m_Bytes >= m_AllowedBytes;
            reading = !m_Idle;
        }
        m_Changed.notify_all();
        // A FIFO that no writer has opened yet reports nothing; one whose
        // writer has come and gone reports the hang-up, which reads as 0.
        pollfd ready[] = {{m_WakeFd, POLLIN, 0}, {m_Fd, POLLIN, 0}};
        // While idle it watches the wake descriptor alone; a FIFO with data or a hang-up would end
        // each poll at once and keep the loop spinning.
        if (::poll(ready, reading ? 2 : 1, -1) < 0) {
            continue;  // EINTR
        }
        if (ready[0].revents != 0) {
            uint64_t wakes = 0;
            // One read sets the eventfd back to zero, however many wakes have gathered.
            [[maybe_unused]] const ssize_t ignored = ::read(m_WakeFd, &wakes, sizeof wakes);
            continue;  // the caller changed something: look again first
        }
        if (ready[1].revents != 0 && !readChunk(buffer)) {
            const std::lock_guard<std::mutex> lock(m_Mutex);
            m_WriterGone = true;
        }
    }
}

bool FifoReader::readChunk(std::vector<uint8_t>& buffer)
{
    std::size_t wanted = buffer.size();
    {
        const std::lock_guard<std::mutex> lock(m_Mutex);
        // An allowance of one record with nothing read yet cuts the 65536 bytes wanted to 192.
        wanted = static_cast<std::size_t>(std::min<uint64_t>(wanted, m_AllowedBytes - m_Bytes));
    }
    const ssize_t got = ::read(m_Fd, buffer.data(), wanted);
    if (got < 0) {
        // Nothing to read yet or an interrupted call is no end; another error is treated like a
        // writer that has gone.
        return errno == EAGAIN || errno == EINTR;
    }
    if (got == 0) {
        return false;
    }
    // The sink runs without the mutex, and the bytes are counted only after it, so whoever sees
    // them in bytes() knows that the sink has had them.
    const bool readOn = m_Sink(buffer.data(), static_cast<std::size_t>(got));
    const std::lock_guard<std::mutex> lock(m_Mutex);
    m_Bytes += static_cast<uint64_t>(got);
    // The sink can ask for a pause but cannot lift one that a caller has set meanwhile.
    m_Paused = m_Paused || !readOn;
    return true;
}

void FifoReader::wake() const
{
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(m_WakeFd, &one, sizeof one);
}

}  // namespace Orv::Testing
