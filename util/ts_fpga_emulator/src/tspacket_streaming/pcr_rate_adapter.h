#pragma once

#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <deque>
#include <memory>
#include <mutex>

#include "tspacket_streaming/rate_adapter.h"

namespace Orv::Utils {

namespace Internal {
class PCRRateAdapterState;
}  // namespace Internal

// One PCR observation: the packet's index among all offered packets (from 1)
// and its PCR in 27 MHz ticks.
struct PcrSample {
    uint32_t packetIndex;
    uint64_t pcr;
};

// Releases packets at the rate that the PCRs of the file's first PCR-carrying
// PID dictate, while keeping a reserve of 5000 to 10000 packets in the
// stream's buffer. Pacing sleeps once per 100 releases, until the batch has
// lasted 100 packet intervals. Every call but interruptDelay() comes from the
// owning stream's thread; interruptDelay() comes from the thread that
// destroys the stream, and only m_SleepMutex guards what the two share.
class PCRRateAdapter : public IRateAdapter {
public:
    PCRRateAdapter();
    PCRRateAdapter(const PCRRateAdapter&) = delete;
    PCRRateAdapter& operator=(const PCRRateAdapter&) = delete;
    ~PCRRateAdapter() override;

    int bufferPacket(const Orv::Ts::TSPacket& newest, bool lastPacket) override;
    uint32_t getBufferSize() override;
    void delayPacket() override;
    bool nextDelayMayWait() const override;
    void interruptDelay() override;

    // What the states work with.
    uint32_t getPacketCount() const;
    uint32_t getBufferedPacketCount() const;
    bool isBufferEmpty() const;
    void setState(std::unique_ptr<Internal::PCRRateAdapterState>&& state);
    bool extractPcr(const Orv::Ts::TSPacket& packet, uint64_t& pcr);
    void addPcrSample(uint64_t pcr, uint32_t packetIndex);
    bool hasPacketInterval() const;
    bool isSendTime();
    void delayBatch();

protected:
    // The pacing's clock (monotonic nanoseconds) and its relative sleep, open
    // to a test double that runs the pacing on a simulated clock. The
    // program's adapter reads CLOCK_MONOTONIC, and sleeps on the same clock
    // until the time has passed or interruptDelay() is called.
    virtual uint64_t now();
    virtual void sleep(const timespec& request);

private:
    uint64_t calculatePacketInterval() const;
    uint64_t batchStartTime();

    std::unique_ptr<Internal::PCRRateAdapterState> m_State;
    std::deque<PcrSample> m_PcrSamples;
    uint32_t m_PacketCount = 0;
    uint32_t m_BufferedPacketCount = 0;
    uint32_t m_PcrPid;
    uint64_t m_PacketInterval = 0;  // nanoseconds per packet
    bool m_IntervalKnown = false;   // two samples have been held: m_PacketInterval is measured
    uint64_t m_LastSendTime = 0;    // 0: nothing released yet
    uint64_t m_BatchStartTime = 0;
    uint64_t m_BatchDeadline = 0;  // end due for the last full batch; 0: none yet
    uint32_t m_BatchPacketCount = 0;
    // A PCR jump can make a batch last days; the stream's destruction must not wait for it.
    std::mutex m_SleepMutex;
    std::condition_variable m_WakeUp;
    bool m_Interrupted = false;  // guarded by m_SleepMutex
};

}  // namespace Orv::Utils
