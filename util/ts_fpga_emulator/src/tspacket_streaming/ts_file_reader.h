#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace Orv::Utils {

class StopSignal;

// Reads a transport-stream file, or a FIFO, front to back through a buffer of
// its own, without ever blocking for good: the file is opened without waiting
// for a FIFO's writer, and a read that has to wait for data (a FIFO whose
// writer has not come yet or has paused) ends when the stop is requested.
// Used by one thread at a time.
class TsFileReader {
public:
    enum class Result {
        Complete,  // all bytes asked for were read
        End,       // the file ended first; a partial read is dropped
        Stopped,   // the stop was requested while waiting for data
        Failed,    // the file could not be opened or read
    };

    // A failed open is not reported here: it shows as Failed at the first read.
    explicit TsFileReader(const std::string& path);
    ~TsFileReader();

    TsFileReader(const TsFileReader&) = delete;
    TsFileReader& operator=(const TsFileReader&) = delete;

    Result read(uint8_t* data, size_t size, const StopSignal& stop);
    // True when a read of size bytes neither waits nor calls the system.
    bool hasBuffered(size_t size) const;

private:
    Result fill(const StopSignal& stop);
    Result awaitData(const StopSignal& stop) const;

    int m_Fd;
    std::unique_ptr<uint8_t[]> m_Buffer;
    size_t m_Begin = 0;  // the unread bytes of m_Buffer are [m_Begin, m_End)
    size_t m_End = 0;
};

}  // namespace Orv::Utils
