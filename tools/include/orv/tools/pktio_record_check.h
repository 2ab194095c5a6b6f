#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Orv::Tools {

// Reads what the emulator wrote into a packet-I/O data file (192-byte records:
// the TSIIDX little-endian in bytes 0 to 3, then the TS packet) and compares
// it with the packets that should have been routed.
class PktioRecordCheck {
public:
    // Its own constants on purpose: the checker is the independent judge of
    // what the emulator writes and takes nothing from the code it checks.
    static constexpr uint32_t RecordSize = 192;
    static constexpr uint32_t PacketSize = 188;
    using Packet = std::array<uint8_t, PacketSize>;

    // Throws Orv::CppUtil::IOError when the file cannot be read.
    explicit PktioRecordCheck(const std::string& dataPath);

    // The packets of the TS file whose PID is in pids, in file order; a
    // trailing partial packet is not one. Throws IOError like the constructor.
    static std::vector<Packet> routedPackets(const std::string& tsPath, const std::set<uint32_t>& pids);

    // Requires the records of tsiidx to be exactly the routed packets of the file.
    void expect(uint32_t tsiidx, const std::string& tsPath, const std::set<uint32_t>& pids);

    // Every expectation met, no record of a TSIIDX nobody expected, no partial record.
    bool matches() const;
    void printSummary(std::ostream& out) const;

    uint64_t recordCount() const { return m_RecordCount; }
    uint64_t trailingBytes() const { return m_TrailingBytes; }
    // The packets of the records of one TSIIDX, in file order.
    const std::vector<Packet>& packetsOf(uint32_t tsiidx) const;
    // Records per (TSIIDX, PID).
    std::map<std::pair<uint32_t, uint32_t>, uint64_t> countsPerTsiidxAndPid() const;

private:
    struct Expectation {
        uint32_t tsiidx;
        std::string description;
        std::string verdict;
        bool equal;
    };

    static std::string compare(const std::vector<Packet>& got, const std::vector<Packet>& expected, bool& equal);
    std::vector<uint32_t> unexpectedTsiidx() const;

    std::map<uint32_t, std::vector<Packet>> m_PacketsPerTsiidx;
    uint64_t m_RecordCount = 0;
    uint64_t m_TrailingBytes = 0;
    std::vector<Expectation> m_Expectations;
};

}  // namespace Orv::Tools
