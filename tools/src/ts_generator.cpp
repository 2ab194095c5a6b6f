/*
 * Produces a constant-bit-rate transport stream packet by packet, with PCRs, a PAT and a PMT among
 * data packets filled with a checkable pattern. The constructor turns the intervals into packet
 * counts and validates the configuration, so the later code can divide and index without checks.
 * nextPacket() picks what a slot carries from the running packet index, and the writers below it
 * fill in the bytes. That index, the continuity counters and the PSI countdown are state kept
 * between calls, so a second writeFile() on the same object continues the stream.
 */
#include "orv/tools/ts_generator.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <set>

#include "orv/cpp_utils/errors.h"

namespace Orv::Tools {

namespace {

constexpr uint32_t BitsPerPacket = TsGenerator::PacketSize * 8;
constexpr uint64_t PcrClockHz = 27000000;
constexpr uint32_t PsiIntervalMs = 100;
constexpr uint32_t MaxPcrIntervalMs = 100;
constexpr uint32_t MinPid = 0x10;  // below are the reserved PSI PIDs
constexpr uint32_t NullPid = 0x1FFF;
constexpr uint32_t MaxDataPids = 32;    // what one PMT section in one packet can list
constexpr uint32_t MinSlotsPerPcr = 4;  // PCR, PAT, PMT and at least one data packet
constexpr uint8_t SyncByte = 0x47;
constexpr uint8_t StuffingByte = 0xFF;
constexpr uint8_t PrivateDataStreamType = 0x06;

// The CRC of MPEG-2 sections: highest bit first, starting from all ones, with no final inversion.
// A receiver that runs it over a section including its CRC gets 0.
uint32_t crc32Mpeg(const std::vector<uint8_t>& bytes)
{
    uint32_t crc = 0xFFFFFFFF;
    for (uint8_t byte : bytes) {
        crc ^= static_cast<uint32_t>(byte) << 24;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 0x80000000U) != 0 ? (crc << 1) ^ 0x04C11DB7U : crc << 1;
        }
    }
    return crc;
}

// The 0xE0 sets the three reserved bits above the 13-bit PID, so 256 becomes 0xE1 0x00. A larger
// value would spill into them; validate() keeps PIDs below 0x1FFF.
void appendPid(std::vector<uint8_t>& bytes, uint32_t pid)
{
    bytes.push_back(static_cast<uint8_t>(0xE0 | (pid >> 8)));
    bytes.push_back(static_cast<uint8_t>(pid & 0xFF));
}

// Fills in section_length and appends the CRC; the section starts with
// table_id, flags and a placeholder length.
void finishSection(std::vector<uint8_t>& section)
{
    // The length counts what follows its own field: the 3 bytes so far do not count, the 4 of the
    // CRC to come do. The PAT has 12 bytes here, which gives 13.
    const size_t length = section.size() - 3 + 4;
    section[1] = static_cast<uint8_t>(0xB0 | (length >> 8));
    section[2] = static_cast<uint8_t>(length & 0xFF);
    // Has to come after the length is filled in, as the CRC covers those bytes too.
    const uint32_t crc = crc32Mpeg(section);
    for (int shift = 24; shift >= 0; shift -= 8) {
        section.push_back(static_cast<uint8_t>(crc >> shift));
    }
}

// table_id, placeholder length, the 16-bit id, version 0 current, section 0 of 0.
std::vector<uint8_t> sectionStart(uint8_t tableId, uint16_t id)
{
    return {tableId, 0, 0, static_cast<uint8_t>(id >> 8), static_cast<uint8_t>(id & 0xFF), 0xC1, 0, 0};
}

bool isUsablePid(uint32_t pid)
{
    return pid >= MinPid && pid < NullPid;
}

}  // namespace

// Slot counts are packets per interval: 40 ms at 1504000 bit/s is 40 packets of 1504 bits. The
// division rounds down, so PCRs come slightly early rather than late. Both counts read m_Config,
// which therefore has to be declared before them in the class.
TsGenerator::TsGenerator(TsGeneratorConfig config)
    : m_Config(std::move(config))
    , m_PcrEverySlots(m_Config.pcrIntervalMs * m_Config.bitRate / (BitsPerPacket * 1000ULL))
    , m_PsiEverySlots(PsiIntervalMs * m_Config.bitRate / (BitsPerPacket * 1000ULL))
    , m_ContinuityCounters(NullPid + 1, 0x0F)  // the first payload packet of a PID counts 0
{
    validate();
}

void TsGenerator::validate() const
{
    if (m_Config.pcrIntervalMs == 0 || m_Config.pcrIntervalMs > MaxPcrIntervalMs) {
        throw Orv::CppUtil::InvalidArgumentError("PCR interval must be 1 to 100 ms", __FILE__, __LINE__);
    }
    // This also refuses a bit rate of 0, by which pcrOfPacket() would divide, and keeps both slot
    // counts above 0 for the remainders in nextPacket(): the PSI interval is no shorter than the
    // longest PCR interval allowed.
    if (m_PcrEverySlots < MinSlotsPerPcr) {
        throw Orv::CppUtil::InvalidArgumentError("Bit rate too low: the PCR interval must hold four packets", __FILE__,
                                                 __LINE__);
    }
    // With 32 PIDs the PMT takes 12 + 32 * 5 + 4 = 176 bytes, within the 183 that writePsiPacket()
    // has for a section.
    if (m_Config.pids.empty() || m_Config.pids.size() > MaxDataPids) {
        throw Orv::CppUtil::InvalidArgumentError("Give 1 to 32 data PIDs", __FILE__, __LINE__);
    }
    // Starting with the PMT PID lets one failed insert catch both a duplicate and a clash with the
    // PMT. The PCR PID is left out on purpose of this set: it may be a data PID, whose PCR packets
    // then carry payload too.
    std::set<uint32_t> seen{m_Config.pmtPid};
    for (uint32_t pid : m_Config.pids) {
        if (!isUsablePid(pid) || !seen.insert(pid).second) {
            throw Orv::CppUtil::InvalidArgumentError(
                "Data PIDs must be distinct, 16 to 8190 and other than the PMT PID", __FILE__, __LINE__);
        }
    }
    if (!isUsablePid(m_Config.pmtPid) || !isUsablePid(m_Config.pcrPid) || m_Config.pcrPid == m_Config.pmtPid) {
        throw Orv::CppUtil::InvalidArgumentError("PMT and PCR PIDs must be 16 to 8190 and differ", __FILE__, __LINE__);
    }
    if (m_Config.firstPcr >= PcrPeriod) {
        throw Orv::CppUtil::InvalidArgumentError("First PCR beyond the PCR's range", __FILE__, __LINE__);
    }
}

// Works from the index instead of adding up steps, so rounding does not build up over the stream.
// At 1504000 bit/s packet 1500 starts at bit 2256000: 1 whole second and 752000 bits, or 27000000
// + 13500000 ticks after firstPcr.
uint64_t TsGenerator::pcrOfPacket(uint64_t index) const
{
    // index * 1504 * 27e6 / rate overflows 64 bits for long files; split the
    // bit count by the rate so every product stays small.
    const uint64_t bits = index * BitsPerPacket;
    const uint64_t wholeSeconds = bits / m_Config.bitRate;
    const uint64_t restBits = bits % m_Config.bitRate;
    const uint64_t ticks = wholeSeconds * PcrClockHz + restBits * PcrClockHz / m_Config.bitRate;
    return (m_Config.firstPcr + ticks % PcrPeriod) % PcrPeriod;
}

// A PCR goes before a waiting PAT or PMT, and those before data, so PCR spacing stays even and a
// displaced table just takes the next free slot. The stream therefore starts with PCR, PAT, PMT
// and then the first data packet. Data PIDs take turns.
void TsGenerator::nextPacket(uint8_t* packet)
{
    if (m_PacketIndex % m_PsiEverySlots == 0) {
        m_PsiPending = 2;
    }
    if (m_PacketIndex % m_PcrEverySlots == 0) {
        writePcrPacket(packet);
    } else if (m_PsiPending == 2) {
        writePsiPacket(packet, patSection(), 0);
    } else if (m_PsiPending == 1) {
        writePsiPacket(packet, pmtSection(), m_Config.pmtPid);
    } else {
        writeDataPacket(packet, m_Config.pids[m_NextDataPid]);
        m_NextDataPid = (m_NextDataPid + 1) % m_Config.pids.size();
    }
    // Raised last, because the PCR and the payload are computed from the index of the packet being
    // written.
    ++m_PacketIndex;
}

void TsGenerator::writeFile(const std::string& path, uint64_t packetCount, uint32_t trailingBytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    std::array<uint8_t, PacketSize> packet{};
    for (uint64_t i = 0; i < packetCount && file; ++i) {
        nextPacket(packet.data());
        file.write(reinterpret_cast<const char*>(packet.data()), PacketSize);
    }
    if (trailingBytes > 0) {
        nextPacket(packet.data());
        // Capped one byte short of a packet, so the tail stays partial whatever the caller passes.
        // The cut packet still uses up an index and its counter.
        file.write(reinterpret_cast<const char*>(packet.data()), std::min(trailingBytes, PacketSize - 1));
    }
    // Writes may sit in the buffer, so the flush comes before the check, which then covers errors
    // from the opening to the last byte.
    file.flush();
    if (!file) {
        throw Orv::CppUtil::IOError("Cannot write TS file \"" + path + "\"", __FILE__, __LINE__);
    }
}

// Rounds down to whole packets: 1 second at 1504000 bit/s gives 1000.
uint64_t TsGenerator::packetsForDuration(double seconds, uint64_t bitRate)
{
    return static_cast<uint64_t>(seconds * static_cast<double>(bitRate) / BitsPerPacket);
}

uint32_t TsGenerator::nextContinuityCounter(uint32_t pid)
{
    m_ContinuityCounters[pid] = static_cast<uint8_t>((m_ContinuityCounters[pid] + 1) & 0x0F);
    return m_ContinuityCounters[pid];
}

// Bit 0 of adaptationFieldControl stands for payload and bit 1 for an adaptation field. Payload
// alone with counter 5 makes the last header byte 0x15, both together 0x35.
void TsGenerator::writeHeader(uint8_t* packet, uint32_t pid, bool unitStart, uint32_t adaptationFieldControl)
{
    const bool hasPayload = (adaptationFieldControl & 1) != 0;
    // A packet without payload repeats its PID's last counter.
    const uint32_t cc = hasPayload ? nextContinuityCounter(pid) : m_ContinuityCounters[pid];
    packet[0] = SyncByte;
    packet[1] = static_cast<uint8_t>((unitStart ? 0x40 : 0) | (pid >> 8));
    packet[2] = static_cast<uint8_t>(pid & 0xFF);
    packet[3] = static_cast<uint8_t>((adaptationFieldControl << 4) | cc);
}

void TsGenerator::writePcrPacket(uint8_t* packet)
{
    // With payload the adaptation field holds just the flags and the PCR;
    // without, it stuffs the whole packet.
    const bool withPayload = isDataPid(m_Config.pcrPid);
    writeHeader(packet, m_Config.pcrPid, false, withPayload ? 3 : 2);
    constexpr uint8_t PcrFieldLength = 7;
    // The length does not count its own byte: one byte of flags and six of PCR make 7, while 183
    // reaches to the end of the packet.
    packet[4] = withPayload ? PcrFieldLength : static_cast<uint8_t>(PacketSize - 5);
    packet[5] = 0x10;  // PCR_flag
    const uint64_t pcr = pcrOfPacket(m_PacketIndex);
    // A PCR is sent as a 90 kHz base and a 27 MHz remainder: 40500001 ticks split into base 135000
    // and extension 1.
    const uint64_t base = pcr / 300;
    const uint64_t extension = pcr % 300;
    packet[6] = static_cast<uint8_t>(base >> 25);
    packet[7] = static_cast<uint8_t>(base >> 17);
    packet[8] = static_cast<uint8_t>(base >> 9);
    packet[9] = static_cast<uint8_t>(base >> 1);
    // This byte holds the lowest bit of the base, six reserved bits set by 0x7E, and the top bit
    // of the 9-bit extension.
    packet[10] = static_cast<uint8_t>(((base & 1) << 7) | 0x7E | (extension >> 8));
    packet[11] = static_cast<uint8_t>(extension & 0xFF);
    if (withPayload) {
        fillPayload(packet + 5 + PcrFieldLength, packet + PacketSize);
    } else {
        std::fill(packet + 12, packet + PacketSize, StuffingByte);
    }
}

// The section must fit in the 183 bytes after the header and the pointer. Counting m_PsiPending
// down here is what moves nextPacket() on from the PAT to the PMT and then to data.
void TsGenerator::writePsiPacket(uint8_t* packet, const std::vector<uint8_t>& section, uint32_t pid)
{
    writeHeader(packet, pid, true, 1);
    packet[4] = 0;  // pointer_field: the section starts right here
    std::copy(section.begin(), section.end(), packet + 5);
    std::fill(packet + 5 + section.size(), packet + PacketSize, StuffingByte);
    --m_PsiPending;
}

void TsGenerator::writeDataPacket(uint8_t* packet, uint32_t pid)
{
    writeHeader(packet, pid, false, 1);
    fillPayload(packet + 4, packet + PacketSize);
}

void TsGenerator::fillPayload(uint8_t* begin, uint8_t* end) const
{
    // The packet index first, then a counting pattern.
    for (uint8_t* byte = begin; byte != end; ++byte) {
        // The first 8 bytes are the index, highest byte first, which tells packets apart. From
        // there the low byte of index plus position counts on: in packet 0x1FE, byte 8 is 0x06.
        const auto position = static_cast<uint64_t>(byte - begin);
        *byte = position < 8 ? static_cast<uint8_t>(m_PacketIndex >> (56 - 8 * position))
                             : static_cast<uint8_t>(m_PacketIndex + position);
    }
}

std::vector<uint8_t> TsGenerator::patSection() const
{
    constexpr uint16_t TransportStreamId = 1;
    constexpr uint16_t ProgramNumber = 1;
    std::vector<uint8_t> section = sectionStart(0x00, TransportStreamId);
    section.push_back(ProgramNumber >> 8);
    section.push_back(ProgramNumber & 0xFF);
    appendPid(section, m_Config.pmtPid);
    finishSection(section);
    return section;
}

std::vector<uint8_t> TsGenerator::pmtSection() const
{
    // Must equal the program number in patSection(), by which a receiver finds the program this
    // PMT describes.
    constexpr uint16_t ProgramNumber = 1;
    std::vector<uint8_t> section = sectionStart(0x02, ProgramNumber);
    appendPid(section, m_Config.pcrPid);
    section.push_back(0xF0);  // no program descriptors
    section.push_back(0x00);
    for (uint32_t pid : m_Config.pids) {
        section.push_back(PrivateDataStreamType);
        appendPid(section, pid);
        section.push_back(0xF0);  // no stream descriptors
        section.push_back(0x00);
    }
    finishSection(section);
    return section;
}

bool TsGenerator::isDataPid(uint32_t pid) const
{
    return std::find(m_Config.pids.begin(), m_Config.pids.end(), pid) != m_Config.pids.end();
}

}  // namespace Orv::Tools
