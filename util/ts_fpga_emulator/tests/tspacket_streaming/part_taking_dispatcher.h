#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "tspacket_streaming/packet_dispatcher.h"
#include "tspacket_streaming/pktio_record.h"

namespace Orv::Testing {

// A device that takes whole records up to a number of them, then part of
// the next one and nothing more, as a terminal does that nobody reads, but
// where the test wants it. It stands on a FIFO that the test holds open for
// reading and never reads, filled here, so that a wait for room lasts.
class PartTakingDispatcher : public Orv::Utils::PacketDispatcher {
public:
    PartTakingDispatcher(const std::string& fifo, uint64_t wholeRecords)
        : PacketDispatcher(fifo)
        , m_Left(wholeRecords * Orv::Utils::PktioRecordSize + Orv::Utils::PktioRecordSize / 2)
    {
        const int filler = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        const std::vector<char> block(4096, 0);
        while (::write(filler, block.data(), block.size()) > 0) {
        }
        ::close(filler);
    }

    // Until the device has refused a write: the record it took in part waits.
    bool waitForRefusal()
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        return m_Refused.wait_for(lock, std::chrono::seconds(10), [this] { return m_Refusals > 0; });
    }

protected:
    ssize_t writeToDevice(const uint8_t* /*data*/, size_t size) override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (m_Left == 0) {
            ++m_Refusals;
            m_Refused.notify_all();
            errno = EAGAIN;
            return -1;
        }
        const uint64_t taken = std::min<uint64_t>(size, m_Left);
        m_Left -= taken;
        return static_cast<ssize_t>(taken);
    }

private:
    std::mutex m_Mutex;
    std::condition_variable m_Refused;
    uint64_t m_Left;  // bytes it still takes
    uint32_t m_Refusals = 0;
};

}  // namespace Orv::Testing
