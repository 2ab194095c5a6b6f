#pragma once

#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "orv/testing/fifo_reader.h"
#include "orv/testsupport/temp_directory.h"
#include "orv/testsupport/wait_until.h"
#include "orv/ts_basics/ll_tspackets.h"
#include "tspacket_streaming/pktio_record.h"

namespace Orv::Testing {

constexpr size_t PacketSize = Orv::Ts::TSPacket::PacketSize;
constexpr size_t RecordSize = Orv::Utils::PktioRecordSize;
using PacketBytes = std::array<uint8_t, PacketSize>;

// A packet of the PID whose payload starts with the 32-bit serial number, so
// that every record can be traced to its place in its file; with a PCR it
// carries an adaptation field with the PCR in 27 MHz ticks.
inline PacketBytes packetBytes(uint32_t pid, uint32_t serial, std::optional<uint64_t> pcr = std::nullopt)
{
    PacketBytes d{};
    d.fill(0xFF);
    d[0] = 0x47;
    d[1] = static_cast<uint8_t>((pid >> 8) & 0x1F);
    d[2] = static_cast<uint8_t>(pid & 0xFF);
    d[3] = static_cast<uint8_t>(0x10 | (serial & 0x0F));
    size_t payload = 4;
    if (pcr) {
        const uint64_t base = *pcr / 300;
        const uint64_t extension = *pcr % 300;
        d[3] |= 0x20;
        d[4] = 7;
        d[5] = 0x10;
        d[6] = static_cast<uint8_t>(base >> 25);
        d[7] = static_cast<uint8_t>(base >> 17);
        d[8] = static_cast<uint8_t>(base >> 9);
        d[9] = static_cast<uint8_t>(base >> 1);
        d[10] = static_cast<uint8_t>(((base & 1) << 7) | 0x7E | (extension >> 8));
        d[11] = static_cast<uint8_t>(extension & 0xFF);
        payload = 12;
    }
    for (size_t byte = 0; byte < 4; ++byte) {
        d[payload + byte] = static_cast<uint8_t>(serial >> (8 * byte));
    }
    return d;
}

inline uint32_t serialOf(const uint8_t* packet)
{
    const size_t payload = (packet[3] & 0x20) != 0 ? 5 + packet[4] : 4;
    uint32_t serial = 0;
    for (size_t byte = 0; byte < 4; ++byte) {
        serial |= uint32_t{packet[payload + byte]} << (8 * byte);
    }
    return serial;
}

inline Orv::Ts::LowlevInTSPacket containerOf(const PacketBytes& bytes)
{
    Orv::Ts::LowlevInTSPacket packet(Orv::Ts::TotalPacketSize<RecordSize>{});
    std::copy(bytes.begin(), bytes.end(), packet.getData());
    return packet;
}

inline void writeFile(const std::string& path, const std::vector<PacketBytes>& packets, size_t trailingBytes = 0)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    for (const PacketBytes& packet : packets) {
        file.write(reinterpret_cast<const char*>(packet.data()), PacketSize);
    }
    const std::vector<char> tail(trailingBytes, 0x47);
    file.write(tail.data(), static_cast<std::streamsize>(tail.size()));
}

inline std::vector<uint8_t> readBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// A FifoReader's sink that keeps everything read; bytes is whole once the
// reader's drain() has returned true, and the reader's alone until then.
inline FifoReader::Sink appendingTo(std::vector<uint8_t>& bytes)
{
    return [&bytes](const uint8_t* data, std::size_t size) {
        bytes.insert(bytes.end(), data, data + size);
        return true;
    };
}

using Orv::Testing::waitUntil;

// The test's files live in a private directory, removed with everything in it.
class TempDirTest : public ::testing::Test {
protected:
    std::string path(const std::string& name) const { return m_Dir.file(name); }

    // A FIFO in the test's directory.
    std::string makeFifo(const std::string& name) const
    {
        const std::string fifo = path(name);
        EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        return fifo;
    }

    Orv::Testing::TempDirectory m_Dir;
};

}  // namespace Orv::Testing
