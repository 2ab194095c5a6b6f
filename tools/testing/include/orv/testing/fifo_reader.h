#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Orv::Testing {

// The reader of a FIFO that stands in for the packet-I/O data device: drains
// it on a thread of its own and hands every chunk it reads, in order, to a
// sink, until the writer closes the FIFO or the reader is destroyed. The
// caller can hold it back, so that the writer finds the FIFO full and
// blocks. The thread sleeps in poll() until data, the writer's close or a
// call of the caller wakes it.
class FifoReader {
public:
    // Runs on the reader's thread, never two at once; what it keeps is the
    // caller's to guard. Returns false to pause the reader, as pause() does.
    using Sink = std::function<bool(const uint8_t* data, std::size_t size)>;

    // Opens the read end of an existing FIFO without waiting for a writer,
    // so that a writer's open does not wait either, and starts reading.
    // Throws std::system_error when the FIFO cannot be opened.
    FifoReader(const std::string& fifoPath, Sink sink);
    // Stops reading at once, whether or not a writer came, and closes.
    ~FifoReader();

    FifoReader(const FifoReader&) = delete;
    FifoReader& operator=(const FifoReader&) = delete;

    // Returns once nothing more is read.
    void pause();
    void resume();
    // Reads no further than that many records in all, until allowed more, so
    // that a writer can be let through a little at a time.
    void allowUpTo(uint64_t records);

    // Bytes and whole records handed to the sink so far.
    uint64_t bytes() const;
    uint64_t records() const;
    // The FIFO holds as much as the kernel will take: less than a page is
    // free, as a record that does not fit the last page starts a new one.
    bool full() const;
    // Resumes, then waits until a writer has come and closed the FIFO and
    // everything has been read; false at the deadline.
    bool drain(std::chrono::milliseconds timeout = std::chrono::seconds(10));

private:
    void read();
    // False once the writer has closed the FIFO.
    bool readChunk(std::vector<uint8_t>& buffer);
    void wake() const;

    int m_Fd = -1;
    int m_WakeFd = -1;
    Sink m_Sink;
    mutable std::mutex m_Mutex;
    std::condition_variable m_Changed;
    uint64_t m_Bytes = 0;
    uint64_t m_AllowedBytes = UINT64_MAX;
    bool m_Paused = false;
    bool m_Idle = false;
    bool m_WriterGone = false;
    bool m_Stop = false;
    std::thread m_Thread;
};

}  // namespace Orv::Testing
