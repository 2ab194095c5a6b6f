#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Orv::Tools {

// What a generated stream carries. The defaults give a 4 Mbit/s stream with a
// PCR every 40 ms on the first of three data PIDs.
struct TsGeneratorConfig {
    uint64_t bitRate = 4000000;  // bits per second, constant
    uint32_t pcrPid = 0x100;
    std::vector<uint32_t> pids = {0x100, 0x101, 0x102};  // PIDs that carry payload, round robin
    uint32_t pcrIntervalMs = 40;                         // at most 100
    uint32_t pmtPid = 0x1000;
    uint64_t firstPcr = 0;  // 27 MHz ticks of packet 0, to place a PCR wrap where a test wants it
};

// Produces a constant-bit-rate transport stream packet by packet: a PAT and a
// PMT every 100 ms, a PCR on the PCR PID at the configured interval, the data
// PIDs in turn in every other slot, continuity counters per PID. Each PCR is
// the arrival time of its own byte at the bit rate, so a player pacing by PCR
// reproduces the rate exactly. Payload bytes are a pattern that starts with the
// packet's index, so lost or reordered packets are easy to see; they are not
// PES data.
class TsGenerator {
public:
    // Said again here: the test tools take nothing from the code they test.
    static constexpr uint32_t PacketSize = 188;
    static constexpr uint64_t PcrPeriod = 300ULL << 33;  // the PCR wraps here

    // Throws Orv::CppUtil::InvalidArgumentError for a PID out of range or in
    // use twice, an interval above 100 ms, or a bit rate that cannot fit one
    // packet into the PCR interval.
    explicit TsGenerator(TsGeneratorConfig config);

    // Writes the next packet's 188 bytes to packet.
    void nextPacket(uint8_t* packet);
    uint64_t packetIndex() const { return m_PacketIndex; }
    // The PCR a packet at this index carries (or would carry), wrapped.
    uint64_t pcrOfPacket(uint64_t index) const;

    // Writes packetCount packets from the current position, then the first
    // trailingBytes bytes (below 188) of the packet that would follow.
    // Throws Orv::CppUtil::IOError when the file cannot be written.
    void writeFile(const std::string& path, uint64_t packetCount, uint32_t trailingBytes = 0);

    // Whole packets that fill the given duration or byte size at the bit rate.
    static uint64_t packetsForDuration(double seconds, uint64_t bitRate);
    static uint64_t packetsForSize(uint64_t bytes) { return bytes / PacketSize; }

private:
    void validate() const;
    uint32_t nextContinuityCounter(uint32_t pid);
    void writeHeader(uint8_t* packet, uint32_t pid, bool unitStart, uint32_t adaptationFieldControl);
    void writePcrPacket(uint8_t* packet);
    void writePsiPacket(uint8_t* packet, const std::vector<uint8_t>& section, uint32_t pid);
    void writeDataPacket(uint8_t* packet, uint32_t pid);
    void fillPayload(uint8_t* begin, uint8_t* end) const;
    std::vector<uint8_t> patSection() const;
    std::vector<uint8_t> pmtSection() const;
    bool isDataPid(uint32_t pid) const;

    TsGeneratorConfig m_Config;
    uint64_t m_PcrEverySlots;
    uint64_t m_PsiEverySlots;
    uint64_t m_PacketIndex = 0;
    size_t m_NextDataPid = 0;
    uint32_t m_PsiPending = 0;  // PSI packets still due in this PSI period
    std::vector<uint8_t> m_ContinuityCounters;
};

}  // namespace Orv::Tools
