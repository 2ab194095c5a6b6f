#include "tspacket_streaming/pcr_rate_adapter.h"

#include <chrono>
#include <utility>

#include "orv/cpp_utils/assert_handler.h"
#include "orv/cpp_utils/errors.h"
#include "orv/ts_basics/pid_filter.h"

namespace Orv::Utils {

namespace {

constexpr uint32_t NoPcrPid = Orv::Ts::Misc::PidFilter::PidCount;  // no PID has it: none chosen yet
constexpr uint32_t BufferSize = 10000;
constexpr uint32_t FullThreshold = BufferSize - 1;
constexpr uint32_t PlayOutReserve = 5000;
constexpr uint32_t PlayOutRelease = 5000;
constexpr size_t MaxPcrSamples = 10;
constexpr uint32_t BatchSize = 100;
constexpr uint64_t NanosecondsPerSecond = 1000000000;
// The PCR counts 2^33 * 300 ticks, then wraps to 0.
constexpr uint64_t PcrPeriodTicks = (uint64_t{1} << 33) * 300;
// ISO/IEC 13818-1 allows at most 0.1 s between PCRs; a step of more than a
// second is a splice or a loop of the file, not the stream's clock.
constexpr uint64_t MaxPcrStepTicks = 27000000;

// A smaller PCR has wrapped once, whatever the cause.
uint64_t forwardPcrTicks(uint64_t older, uint64_t newer)
{
    return newer >= older ? newer - older : newer + PcrPeriodTicks - older;
}

timespec toTimespec(uint64_t nanoseconds)
{
    timespec request{};
    request.tv_sec = static_cast<time_t>(nanoseconds / NanosecondsPerSecond);
    request.tv_nsec = static_cast<long>(nanoseconds % NanosecondsPerSecond);
    return request;
}

}  // namespace

namespace Internal {

// One of the adapter's four states. A state that switches to another destroys
// itself (setState), so after a switch it uses only its arguments.
class PCRRateAdapterState {
public:
    virtual ~PCRRateAdapterState() = default;
    virtual int bufferPacket(PCRRateAdapter& adapter, const Orv::Ts::TSPacket& newest, bool lastPacket) = 0;
    virtual void delayPacket(PCRRateAdapter& adapter) = 0;
};

namespace {

void samplePcr(PCRRateAdapter& adapter, const Orv::Ts::TSPacket& newest)
{
    uint64_t pcr = 0;
    if (adapter.extractPcr(newest, pcr)) {
        adapter.addPcrSample(pcr, adapter.getPacketCount());
    }
}

// The reserve is full when 10000 or more packets were held before the offered one.
bool isFull(const PCRRateAdapter& adapter)
{
    return adapter.getBufferedPacketCount() > FullThreshold;
}

void pacedRelease(PCRRateAdapter& adapter)
{
    ORVEL_ASSERT(!adapter.isBufferEmpty());
    if (adapter.hasPacketInterval()) {
        adapter.delayBatch();
    }
}

int releaseAll(PCRRateAdapter& adapter);
int startPlayOut(PCRRateAdapter& adapter);

// Shared tail of the two states that hold packets back without releasing.
int fillBuffer(PCRRateAdapter& adapter, bool lastPacket)
{
    if (lastPacket) {
        return releaseAll(adapter);
    }
    if (isFull(adapter)) {
        return startPlayOut(adapter);
    }
    return 0;
}

}  // namespace

class PCRRateAdapterState_EmptyBuffer : public PCRRateAdapterState {
public:
    int bufferPacket(PCRRateAdapter& /*adapter*/, const Orv::Ts::TSPacket& /*newest*/, bool /*lastPacket*/) override
    {
        throw Orv::CppUtil::NotImplementedError("Cannot buffer packets in PCRRateAdapterState_EmptyBuffer", __FILE__,
                                                __LINE__);
    }
    void delayPacket(PCRRateAdapter& adapter) override { pacedRelease(adapter); }
};

class PCRRateAdapterState_PlayOutBuffer : public PCRRateAdapterState {
public:
    int bufferPacket(PCRRateAdapter& adapter, const Orv::Ts::TSPacket& newest, bool lastPacket) override
    {
        samplePcr(adapter, newest);
        if (lastPacket) {
            return releaseAll(adapter);
        }
        if (isFull(adapter)) {
            return static_cast<int>(PlayOutRelease);
        }
        return adapter.isSendTime() ? 1 : 0;
    }
    void delayPacket(PCRRateAdapter& adapter) override { pacedRelease(adapter); }
};

class PCRRateAdapterState_FillBuffer : public PCRRateAdapterState {
public:
    int bufferPacket(PCRRateAdapter& adapter, const Orv::Ts::TSPacket& newest, bool lastPacket) override
    {
        samplePcr(adapter, newest);
        return fillBuffer(adapter, lastPacket);
    }
    void delayPacket(PCRRateAdapter& /*adapter*/) override
    {
        throw Orv::CppUtil::NotImplementedError("Cannot do packet delay in PCRRateAdapterState_FillBuffer", __FILE__,
                                                __LINE__);
    }
};

// Without a second sample no rate is known. The reserve is bounded all the
// same: a file whose PCR PID carries fewer than two PCRs would otherwise be
// held whole until its last packet.
class PCRRateAdapterState_LockPCR : public PCRRateAdapterState {
public:
    int bufferPacket(PCRRateAdapter& adapter, const Orv::Ts::TSPacket& newest, bool lastPacket) override
    {
        samplePcr(adapter, newest);
        if (adapter.hasPacketInterval()) {
            adapter.setState(std::make_unique<PCRRateAdapterState_FillBuffer>());
        }
        return fillBuffer(adapter, lastPacket);
    }
    void delayPacket(PCRRateAdapter& /*adapter*/) override
    {
        throw Orv::CppUtil::NotImplementedError("Cannot do packet delay in PCRRateAdapterState_LockPCR", __FILE__,
                                                __LINE__);
    }
};

namespace {

// Every packet held, the offered one included.
int releaseAll(PCRRateAdapter& adapter)
{
    const uint32_t held = adapter.getBufferedPacketCount() + 1;
    adapter.setState(std::make_unique<PCRRateAdapterState_EmptyBuffer>());
    return static_cast<int>(held);
}

// Keeps the reserve and the offered packet.
int startPlayOut(PCRRateAdapter& adapter)
{
    const uint32_t release = adapter.getBufferedPacketCount() - PlayOutReserve;
    adapter.setState(std::make_unique<PCRRateAdapterState_PlayOutBuffer>());
    return static_cast<int>(release);
}

}  // namespace

}  // namespace Internal

PCRRateAdapter::PCRRateAdapter()
    : m_State(std::make_unique<Internal::PCRRateAdapterState_LockPCR>())
    , m_PcrPid(NoPcrPid)
{
}

PCRRateAdapter::~PCRRateAdapter() = default;

int PCRRateAdapter::bufferPacket(const Orv::Ts::TSPacket& newest, bool lastPacket)
{
    ORVEL_ASSERT(static_cast<bool>(m_State));
    ++m_PacketCount;
    // The state may replace itself during the call.
    const int answer = m_State->bufferPacket(*this, newest, lastPacket);
    if (answer != -1) {
        ++m_BufferedPacketCount;
    }
    return answer;
}

uint32_t PCRRateAdapter::getBufferSize()
{
    return BufferSize;
}

void PCRRateAdapter::delayPacket()
{
    ORVEL_ASSERT(static_cast<bool>(m_State));
    m_State->delayPacket(*this);
    --m_BufferedPacketCount;
    m_LastSendTime = now();
}

// Only the last release of a batch waits, and only once the rate is known.
bool PCRRateAdapter::nextDelayMayWait() const
{
    return hasPacketInterval() && m_BatchPacketCount + 1 == BatchSize;
}

uint32_t PCRRateAdapter::getPacketCount() const
{
    return m_PacketCount;
}

uint32_t PCRRateAdapter::getBufferedPacketCount() const
{
    return m_BufferedPacketCount;
}

bool PCRRateAdapter::isBufferEmpty() const
{
    return m_BufferedPacketCount == 0;
}

void PCRRateAdapter::setState(std::unique_ptr<Internal::PCRRateAdapterState>&& state)
{
    m_State = std::move(state);
}

bool PCRRateAdapter::extractPcr(const Orv::Ts::TSPacket& packet, uint64_t& pcr)
{
    if (!packet.hasPCR()) {
        return false;
    }
    if (m_PcrPid == NoPcrPid) {
        m_PcrPid = packet.getPID();
    }
    if (packet.getPID() != m_PcrPid) {
        return false;
    }
    pcr = packet.getPCR();
    return true;
}

void PCRRateAdapter::addPcrSample(uint64_t pcr, uint32_t packetIndex)
{
    // After a discontinuity the window restarts at the new sample; the last
    // interval stays in force until two samples exist again.
    if (!m_PcrSamples.empty() && forwardPcrTicks(m_PcrSamples.back().pcr, pcr) > MaxPcrStepTicks) {
        m_PcrSamples.clear();
    }
    m_PcrSamples.push_back(PcrSample{packetIndex, pcr});
    if (m_PcrSamples.size() > 1) {
        m_PacketInterval = calculatePacketInterval();
        m_IntervalKnown = true;
    }
    // The eleventh sample has taken part in the computation before the
    // oldest goes.
    if (m_PcrSamples.size() > MaxPcrSamples) {
        m_PcrSamples.pop_front();
    }
}

bool PCRRateAdapter::hasPacketInterval() const
{
    return m_IntervalKnown;
}

bool PCRRateAdapter::isSendTime()
{
    return m_LastSendTime == 0 || now() - m_LastSendTime >= m_PacketInterval;
}

void PCRRateAdapter::delayBatch()
{
    if (m_BatchPacketCount == 0) {
        m_BatchStartTime = batchStartTime();
    }
    ++m_BatchPacketCount;
    if (m_BatchPacketCount < BatchSize) {
        return;
    }
    const uint64_t t = now();
    m_BatchPacketCount = 0;
    m_BatchDeadline = m_BatchStartTime + BatchSize * m_PacketInterval;
    if (m_BatchDeadline > t) {
        sleep(toTimespec(m_BatchDeadline - t));
    }
}

// A batch starts where the previous one was due to end: were it to start at
// now(), every sleep's overshoot and the time between batches would add up to
// a steady slowdown. Only a stream that has fallen more than one batch behind
// starts afresh from now, rather than rushing to catch up.
uint64_t PCRRateAdapter::batchStartTime()
{
    const uint64_t t = now();
    if (m_BatchDeadline != 0 && t <= m_BatchDeadline + BatchSize * m_PacketInterval) {
        return m_BatchDeadline;
    }
    return t;
}

uint64_t PCRRateAdapter::now()
{
    timespec time{};
    ::clock_gettime(CLOCK_MONOTONIC, &time);
    return static_cast<uint64_t>(time.tv_sec) * NanosecondsPerSecond + static_cast<uint64_t>(time.tv_nsec);
}

void PCRRateAdapter::interruptDelay()
{
    std::lock_guard<std::mutex> lock(m_SleepMutex);
    m_Interrupted = true;
    m_WakeUp.notify_all();
}

// steady_clock is CLOCK_MONOTONIC, the clock of now().
void PCRRateAdapter::sleep(const timespec& request)
{
    const auto duration = std::chrono::seconds(request.tv_sec) + std::chrono::nanoseconds(request.tv_nsec);
    std::unique_lock<std::mutex> lock(m_SleepMutex);
    m_WakeUp.wait_for(lock, duration, [this] { return m_Interrupted; });
}

// The mean over the pairs of consecutive samples; called with two or more.
uint64_t PCRRateAdapter::calculatePacketInterval() const
{
    uint64_t sum = 0;
    for (size_t newer = 1; newer < m_PcrSamples.size(); ++newer) {
        const PcrSample& a = m_PcrSamples[newer - 1];
        const PcrSample& b = m_PcrSamples[newer];
        const uint64_t nanoseconds = forwardPcrTicks(a.pcr, b.pcr) * 1000 / 27;
        sum += nanoseconds / (b.packetIndex - a.packetIndex);
    }
    return sum / (m_PcrSamples.size() - 1);
}

}  // namespace Orv::Utils
