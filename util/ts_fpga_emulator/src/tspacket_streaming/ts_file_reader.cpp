#include "tspacket_streaming/ts_file_reader.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "tspacket_streaming/stop_signal.h"

namespace Orv::Utils {

namespace {

// Packets are read 188 bytes at a time; a large buffer keeps the read calls
// per packet few.
constexpr size_t BufferSize = 64 * 1024;

}  // namespace

TsFileReader::TsFileReader(const std::string& path)
    : m_Fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC))
    , m_Buffer(std::make_unique<uint8_t[]>(BufferSize))
{
}

TsFileReader::~TsFileReader()
{
    if (m_Fd != -1) {
        ::close(m_Fd);
    }
}

TsFileReader::Result TsFileReader::read(uint8_t* data, size_t size, const StopSignal& stop)
{
    size_t copied = 0;
    while (copied < size) {
        if (m_Begin == m_End) {
            const Result filled = fill(stop);
            if (filled != Result::Complete) {
                return filled;
            }
        }
        const size_t chunk = std::min(size - copied, m_End - m_Begin);
        std::copy_n(m_Buffer.get() + m_Begin, chunk, data + copied);
        m_Begin += chunk;
        copied += chunk;
    }
    return Result::Complete;
}

bool TsFileReader::hasBuffered(size_t size) const
{
    return m_End - m_Begin >= size;
}

TsFileReader::Result TsFileReader::fill(const StopSignal& stop)
{
    if (m_Fd == -1) {
        return Result::Failed;
    }
    while (true) {
        const Result ready = awaitData(stop);
        if (ready != Result::Complete) {
            return ready;
        }
        const ssize_t count = ::read(m_Fd, m_Buffer.get(), BufferSize);
        if (count > 0) {
            m_Begin = 0;
            m_End = static_cast<size_t>(count);
            return Result::Complete;
        }
        if (count == 0) {
            return Result::End;
        }
        if (errno != EAGAIN && errno != EINTR) {
            return Result::Failed;
        }
    }
}

// A FIFO opened before its writer reads as if it had ended; poll() tells the
// two apart, as it reports nothing until a writer has come. A regular file is
// always ready.
TsFileReader::Result TsFileReader::awaitData(const StopSignal& stop) const
{
    pollfd waited[2] = {{m_Fd, POLLIN, 0}, {stop.fd(), POLLIN, 0}};
    while (true) {
        const int ready = ::poll(waited, 2, -1);
        if (stop.isRequested()) {
            return Result::Stopped;
        }
        if (ready > 0) {
            return Result::Complete;
        }
        if (errno != EINTR) {
            return Result::Failed;
        }
    }
}

}  // namespace Orv::Utils
