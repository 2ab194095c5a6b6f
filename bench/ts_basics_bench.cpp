// What the stream thread pays per packet: one container per file read, a
// move into and out of its queue, the header reads of the rate adapter and
// the filter look-up before the write.

#include <algorithm>
#include <cstdint>
#include <deque>
#include <utility>

#include <benchmark/benchmark.h>

#include "orv/ts_basics/ll_tspackets.h"
#include "orv/ts_basics/pid_filter.h"
#include "orv/ts_basics/tspacket.h"

namespace {

using Orv::Ts::LowlevInTSPacket;
using Orv::Ts::TotalPacketSize;
using Orv::Ts::TSPacket;

constexpr std::uint32_t RecordSize = 192;

// Fills the first PacketSize bytes with 0xFF and then lays the twelve bytes of head over the
// start, so the benchmarks that read the packet never see undefined bytes there.
LowlevInTSPacket pcrPacket()
{
    LowlevInTSPacket packet(TotalPacketSize<RecordSize>{});
    std::uint8_t* d = packet.getData();
    std::fill(d, d + TSPacket::PacketSize, std::uint8_t{0xFF});
    const std::uint8_t head[] = {0x47, 0x41, 0x00, 0x30, 0x07, 0x10, 0x12, 0x34, 0x56, 0x78, 0x81, 0x23};
    std::copy(std::begin(head), std::end(head), d);
    return packet;
}

void BM_ReadQueueRelease(benchmark::State& state)
{
    const LowlevInTSPacket source = pcrPacket();
    LowlevInTSPacket packet(TotalPacketSize<RecordSize>{});
    std::deque<LowlevInTSPacket> queue;
    for (auto _ : state) {
        std::copy(source.getData(), source.getData() + TSPacket::PacketSize, packet.getData());
        queue.push_back(std::move(packet));
        // packet was moved from above, and the next iteration writes through its getData(), so it
        // is reset before it is used again.
        packet.reset();
        benchmark::DoNotOptimize(queue.front().getWriteData());
        queue.pop_front();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReadQueueRelease);

void BM_GetPCR(benchmark::State& state)
{
    const LowlevInTSPacket packet = pcrPacket();
    const TSPacket& view = packet;  // as the rate adapter sees it
    for (auto _ : state) {
        benchmark::DoNotOptimize(view.getPCR());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetPCR);

void BM_HeaderFields(benchmark::State& state)
{
    const LowlevInTSPacket packet = pcrPacket();
    const TSPacket& view = packet;
    for (auto _ : state) {
        // DoNotOptimize takes each result, otherwise the compiler could drop the reads as unused;
        // the three reads together count as one processed item.
        benchmark::DoNotOptimize(view.getPID());
        benchmark::DoNotOptimize(view.hasPCR());
        benchmark::DoNotOptimize(view.getContinuityCounter());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HeaderFields);

void BM_PidFilterIsPassed(benchmark::State& state)
{
    Orv::Ts::Misc::PidFilter filter;
    filter.blockAll();
    filter.addPid(0x100);
    std::uint32_t pid = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(filter.isPassed(pid));
        // 97 is odd and the mask leaves 8192 values, so the walk visits all of them before it
        // repeats: 84 steps reach 8148, the next gives 8245 & 0x1FFF = 53. One look-up in 8192
        // therefore asks for the PID added above.
        pid = (pid + 97) & 0x1FFF;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PidFilterIsPassed);

}  // namespace
