/*
 * Groups the records of a packet-I/O data file by TSIIDX and checks their packets against those a
 * TS file holds for chosen PIDs. The constructor reads the whole data file into memory; expect()
 * then reads a TS file, compares the two packet lists in order and stores the verdict. matches()
 * and printSummary() judge the stored verdicts, so expectations have to be added before them. Once
 * there is an expectation, records of a TSIIDX without one spoil the match too.
 */
#include "orv/tools/pktio_record_check.h"

#include <algorithm>
#include <fstream>
#include <ostream>
#include <sstream>

#include "orv/cpp_utils/errors.h"

namespace Orv::Tools {

namespace {

// The 13-bit PID is the low five bits of the second byte and the whole third byte: 0x41 0x00 gives
// 256, as the mask drops the 0x40 flag.
uint32_t pidOf(const PktioRecordCheck::Packet& packet)
{
    return (static_cast<uint32_t>(packet[1] & 0x1F) << 8) | packet[2];
}

uint32_t littleEndian32(const char* bytes)
{
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
        value = (value << 8) | static_cast<uint8_t>(bytes[i]);
    }
    return value;
}

std::string joined(const std::set<uint32_t>& pids)
{
    std::ostringstream text;
    for (auto pid = pids.begin(); pid != pids.end(); ++pid) {
        text << (pid == pids.begin() ? "" : ",") << *pid;
    }
    return text.str();
}

std::string cannotReadText(const std::string& path)
{
    return "Cannot read \"" + path + "\"";
}

}  // namespace

PktioRecordCheck::PktioRecordCheck(const std::string& dataPath)
{
    std::ifstream file(dataPath, std::ios::binary);
    if (!file) {
        throw Orv::CppUtil::IOError(cannotReadText(dataPath), __FILE__, __LINE__);
    }
    std::array<char, RecordSize> record{};
    while (file.read(record.data(), RecordSize)) {
        Packet packet{};
        std::copy(record.begin() + (RecordSize - PacketSize), record.end(), packet.begin());
        m_PacketsPerTsiidx[littleEndian32(record.data())].push_back(packet);
        ++m_RecordCount;
    }
    // The read that ended the loop leaves the size of a partial record in gcount(), or 0 when the
    // file ends on a record boundary.
    m_TrailingBytes = static_cast<uint64_t>(file.gcount());
    if (file.bad()) {
        throw Orv::CppUtil::IOError(cannotReadText(dataPath), __FILE__, __LINE__);
    }
}

// Keeps the file's order, which compare() relies on. Packets are cut from the first byte on, so
// the file must begin on a packet boundary; a partial packet at the end is left out.
std::vector<PktioRecordCheck::Packet> PktioRecordCheck::routedPackets(const std::string& tsPath,
                                                                      const std::set<uint32_t>& pids)
{
    std::ifstream file(tsPath, std::ios::binary);
    if (!file) {
        throw Orv::CppUtil::IOError(cannotReadText(tsPath), __FILE__, __LINE__);
    }
    std::vector<Packet> packets;
    Packet packet{};
    while (file.read(reinterpret_cast<char*>(packet.data()), PacketSize)) {
        if (pids.count(pidOf(packet)) != 0) {
            packets.push_back(packet);
        }
    }
    if (file.bad()) {
        throw Orv::CppUtil::IOError(cannotReadText(tsPath), __FILE__, __LINE__);
    }
    return packets;
}

// A TSIIDX without records yields an empty list that outlives the call, so expect() can compare it
// like the others. find() adds no entry for it.
const std::vector<PktioRecordCheck::Packet>& PktioRecordCheck::packetsOf(uint32_t tsiidx) const
{
    static const std::vector<Packet> none;
    const auto found = m_PacketsPerTsiidx.find(tsiidx);
    return found == m_PacketsPerTsiidx.end() ? none : found->second;
}

void PktioRecordCheck::expect(uint32_t tsiidx, const std::string& tsPath, const std::set<uint32_t>& pids)
{
    const std::vector<Packet>& got = packetsOf(tsiidx);
    Expectation expectation{tsiidx, "TSIIDX " + std::to_string(tsiidx) + " from " + tsPath + " PIDs " + joined(pids),
                            "", false};
    // compare() sets expectation.equal through its reference, so the expectation is built first.
    // If the TS file cannot be read, the exception leaves m_Expectations as it was.
    expectation.verdict = compare(got, routedPackets(tsPath, pids), expectation.equal);
    m_Expectations.push_back(expectation);
}

std::string PktioRecordCheck::compare(const std::vector<Packet>& got, const std::vector<Packet>& expected, bool& equal)
{
    // With four iterators mismatch() stops at the end of the shorter list, so equality needs both
    // ends reached. For 3 records got and 5 expected, the first 3 alike, the difference is
    // reported at record 3, counted from 0.
    const auto firstDifference = std::mismatch(got.begin(), got.end(), expected.begin(), expected.end());
    equal = firstDifference.first == got.end() && firstDifference.second == expected.end();
    if (equal) {
        return "equal to the routed packets (" + std::to_string(got.size()) + " records)";
    }
    return "DIFFERENT: " + std::to_string(got.size()) + " records, " + std::to_string(expected.size()) +
           " expected, first difference at record " + std::to_string(firstDifference.first - got.begin());
}

std::vector<uint32_t> PktioRecordCheck::unexpectedTsiidx() const
{
    std::vector<uint32_t> unexpected;
    for (const auto& [tsiidx, packets] : m_PacketsPerTsiidx) {
        const bool expected = std::any_of(m_Expectations.begin(), m_Expectations.end(),
                                          [tsiidx = tsiidx](const Expectation& e) { return e.tsiidx == tsiidx; });
        if (!expected) {
            unexpected.push_back(tsiidx);
        }
    }
    return unexpected;
}

bool PktioRecordCheck::matches() const
{
    const bool allEqual =
        std::all_of(m_Expectations.begin(), m_Expectations.end(), [](const Expectation& e) { return e.equal; });
    // Without expectations there is nothing to call unexpected, so the result then hangs on the
    // partial record alone.
    return allEqual && m_TrailingBytes == 0 && (m_Expectations.empty() || unexpectedTsiidx().empty());
}

std::map<std::pair<uint32_t, uint32_t>, uint64_t> PktioRecordCheck::countsPerTsiidxAndPid() const
{
    std::map<std::pair<uint32_t, uint32_t>, uint64_t> counts;
    for (const auto& [tsiidx, packets] : m_PacketsPerTsiidx) {
        for (const Packet& packet : packets) {
            ++counts[{tsiidx, pidOf(packet)}];
        }
    }
    return counts;
}

void PktioRecordCheck::printSummary(std::ostream& out) const
{
    out << "records: " << m_RecordCount << " (" << m_RecordCount * RecordSize << " bytes)\n";
    for (const auto& [key, count] : countsPerTsiidxAndPid()) {
        out << "  TSIIDX " << key.first << " PID " << key.second << ": " << count << " records, " << count * RecordSize
            << " bytes\n";
    }
    for (const Expectation& expectation : m_Expectations) {
        out << expectation.description << ": " << expectation.verdict << "\n";
    }
    if (!m_Expectations.empty()) {
        for (uint32_t tsiidx : unexpectedTsiidx()) {
            out << "unexpected records of TSIIDX " << tsiidx << "\n";
        }
    }
    if (m_TrailingBytes != 0) {
        out << "trailing partial record: " << m_TrailingBytes << " bytes\n";
    }
    out << "result: " << (matches() ? "MATCH" : "MISMATCH") << "\n";
}

}  // namespace Orv::Tools
