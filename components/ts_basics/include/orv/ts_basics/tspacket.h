#pragma once

#include <algorithm>
#include <cstdint>

#include "orv/ts/ts_errors.h"

namespace Orv::Ts {

// The header fields of one 188-byte MPEG-2 transport-stream packet. Keeps no
// copy of the bytes: every operation works on what the two getData operations
// of the concrete class hand out, so a packet can sit behind a header of its
// owner's choice in the same memory. Not thread-safe; one thread at a time.
class TSPacket {
public:
    static constexpr std::uint32_t PacketSize = 188;

    // transport_scrambling_control exactly as the two header bits hold it.
    enum class ScramblingControl : std::uint8_t {
        NotScrambled = 0,
        UserDefined1 = 1,
        UserDefined2 = 2,
        UserDefined3 = 3,
    };

    // The PacketSize bytes of the packet; a concrete class may throw when it
    // holds none.
    virtual const std::uint8_t* getData() const = 0;
    virtual std::uint8_t* getData() = 0;

    virtual bool hasValidSyncByte() const;
    virtual std::uint16_t getPID() const;
    // Bits of pid above the 13 of the field are dropped; the three flag bits
    // that share the byte with the PID stay.
    virtual void setPID(std::uint16_t pid);
    virtual std::uint8_t getContinuityCounter() const;
    // Only the low four bits of cc are written.
    virtual void setContinuityCounter(std::uint8_t cc);
    virtual bool hasPayload() const;
    virtual ScramblingControl getScramblingControl() const;
    virtual bool isScrambled() const;
    virtual bool hasPCR() const;
    virtual bool getPayloadUnitStartIndicator() const;
    // program_clock_reference in 27 MHz ticks (base * 300 + extension).
    // Throws TsPacketError when the packet carries none.
    virtual std::uint64_t getPCR() const;
    // Start of the payload; the end of the packet (getData() + PacketSize)
    // when there is none. Never points past the end of the packet.
    virtual const std::uint8_t* getPayload() const;
    virtual std::uint8_t* getPayload();
    virtual bool getTransportErrorIndicator() const;

    virtual ~TSPacket() = default;

private:
    static constexpr std::uint32_t HeaderSize = 4;

    static std::uint32_t payloadOffset(const std::uint8_t* d);
};

inline bool TSPacket::hasValidSyncByte() const
{
    return getData()[0] == 0x47;
}

inline std::uint16_t TSPacket::getPID() const
{
    const std::uint8_t* d = getData();
    return static_cast<std::uint16_t>(((d[1] & 0x1Fu) << 8) | d[2]);
}

inline void TSPacket::setPID(std::uint16_t pid)
{
    std::uint8_t* d = getData();
    d[1] = static_cast<std::uint8_t>((d[1] & 0xE0u) | ((pid >> 8) & 0x1Fu));
    d[2] = static_cast<std::uint8_t>(pid & 0xFFu);
}

inline std::uint8_t TSPacket::getContinuityCounter() const
{
    return static_cast<std::uint8_t>(getData()[3] & 0x0Fu);
}

inline void TSPacket::setContinuityCounter(std::uint8_t cc)
{
    std::uint8_t* d = getData();
    d[3] = static_cast<std::uint8_t>((d[3] & 0xF0u) | (cc & 0x0Fu));
}

inline bool TSPacket::hasPayload() const
{
    return (getData()[3] & 0x10u) != 0;
}

inline TSPacket::ScramblingControl TSPacket::getScramblingControl() const
{
    return static_cast<ScramblingControl>(getData()[3] >> 6);
}

inline bool TSPacket::isScrambled() const
{
    return getScramblingControl() != ScramblingControl::NotScrambled;
}

inline bool TSPacket::hasPCR() const
{
    // An adaptation field of length 0 has no flag byte: whatever d[5] holds
    // then belongs to the payload and must not be read as PCR_flag.
    const std::uint8_t* d = getData();
    return (d[3] & 0x20u) != 0 && d[4] != 0 && (d[5] & 0x10u) != 0;
}

inline bool TSPacket::getPayloadUnitStartIndicator() const
{
    return (getData()[1] & 0x40u) != 0;
}

inline std::uint64_t TSPacket::getPCR() const
{
    if (!hasPCR()) {
        throw TsPacketError("Packet contains no PCR stamp", __FILE__, __LINE__);
    }
    const std::uint8_t* d = getData();
    const std::uint64_t base = (std::uint64_t{d[6]} << 25) | (std::uint64_t{d[7]} << 17) | (std::uint64_t{d[8]} << 9) |
                               (std::uint64_t{d[9]} << 1) | (d[10] >> 7);
    // The six bits between base and extension are reserved.
    const std::uint64_t extension = (std::uint64_t{d[10] & 0x01u} << 8) | d[11];
    return base * 300 + extension;
}

inline const std::uint8_t* TSPacket::getPayload() const
{
    const std::uint8_t* d = getData();
    return d + payloadOffset(d);
}

inline std::uint8_t* TSPacket::getPayload()
{
    std::uint8_t* d = getData();
    return d + payloadOffset(d);
}

inline bool TSPacket::getTransportErrorIndicator() const
{
    return (getData()[1] & 0x80u) != 0;
}

inline std::uint32_t TSPacket::payloadOffset(const std::uint8_t* d)
{
    if ((d[3] & 0x10u) == 0) {
        return PacketSize;
    }
    if ((d[3] & 0x20u) == 0) {
        return HeaderSize;
    }
    // adaptation_field_length may be at most 183 when a payload follows, but
    // the byte can say up to 255: a corrupt packet must not send a reader past
    // the end of the packet.
    return std::min<std::uint32_t>(HeaderSize + 1 + d[4], PacketSize);
}

}  // namespace Orv::Ts
