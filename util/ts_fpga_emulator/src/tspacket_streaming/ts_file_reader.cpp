#include "tspacket_streaming/ts_file_reader.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace Orv::Utils {

namespace {

// Packets are read 188 bytes at a time; a large buffer keeps the read calls
// per packet few.
constexpr size_t BufferSize = 64 * 1024;
constexpr int StopCheckIntervalMs = 10;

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

TsFileReader::Result TsFileReader::read(uint8_t* data, size_t size, const std::atomic<bool>& stop)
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

TsFileReader::Result TsFileReader::fill(const std::atomic<bool>& stop)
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
TsFileReader::Result TsFileReader::awaitData(const std::atomic<bool>& stop) const
{
    pollfd file{m_Fd, POLLIN, 0};
    while (true) {
        const int ready = ::poll(&file, 1, StopCheckIntervalMs);
        if (ready > 0) {
            return Result::Complete;
        }
        if (ready < 0 && errno != EINTR) {
            return Result::Failed;
        }
        if (stop) {
            return Result::Stopped;
        }
    }
}

}  // namespace Orv::Utils
