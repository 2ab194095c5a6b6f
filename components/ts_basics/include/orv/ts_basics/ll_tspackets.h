#pragma once

#include <cstdint>
#include <memory>

#include "orv/cpp_utils/assert_handler.h"
#include "orv/ts/ts_errors.h"
#include "orv/ts_basics/tspacket.h"

namespace Orv::Ts {

// A packet that takes part in input or output.
class IO_TSPacket : public TSPacket {};

// Names the total container size of a LowlevInTSPacket at compile time:
//   LowlevInTSPacket packet(TotalPacketSize<192>{});
template <std::uint32_t TOTAL_PACKET_SIZE> struct TotalPacketSize {
};

// Owns one heap container of a fixed total size whose last 188 bytes are the
// TS packet, so that the owner's header and the packet are one record in one
// piece of memory. Move-only: a move hands over the container, never the
// bytes, and leaves the source dead (no container) until reset() gives it a
// new one. Every access to the bytes of a dead packet throws TsPacketError.
class LowlevInTSPacket : public IO_TSPacket {
public:
    // Dead, with a total size of 0: reset() refuses it, for there is no size
    // to give a new container.
    LowlevInTSPacket() = default;

    // Live with a container of TOTAL_PACKET_SIZE bytes, not filled in.
    // Throws TsPacketError when TOTAL_PACKET_SIZE cannot hold a packet.
    template <std::uint32_t TOTAL_PACKET_SIZE> explicit LowlevInTSPacket(TotalPacketSize<TOTAL_PACKET_SIZE> /*size*/);

    // Moving from a dead packet is a broken invariant and fails an assertion.
    LowlevInTSPacket(LowlevInTSPacket&& moveSrc);
    LowlevInTSPacket(const LowlevInTSPacket&) = delete;
    LowlevInTSPacket& operator=(const LowlevInTSPacket&) = delete;
    LowlevInTSPacket& operator=(LowlevInTSPacket&&) = delete;

    // Replaces the container by a new one of getTotalSize() bytes, which
    // brings a dead packet back to life. Throws TsPacketError on a default
    // created packet and on a total size that cannot hold a packet; the
    // latter leaves the packet dead.
    void reset();
    bool isDead() const;

    const std::uint8_t* getData() const override;
    std::uint8_t* getData() override;
    // The whole container: the owner's header, then the packet.
    std::uint8_t* getWriteData();
    // Stays the same when the packet is moved from.
    std::uint32_t getTotalSize() const;

    ~LowlevInTSPacket() override = default;

private:
    void renewContainer();

    std::unique_ptr<std::uint8_t[]> m_Container;
    std::uint32_t m_DataOffset = 0;
    std::uint32_t m_TotalSize = 0;
};

template <std::uint32_t TOTAL_PACKET_SIZE>
LowlevInTSPacket::LowlevInTSPacket(TotalPacketSize<TOTAL_PACKET_SIZE> /*size*/)
    : m_TotalSize(TOTAL_PACKET_SIZE)
{
    renewContainer();
}

inline LowlevInTSPacket::LowlevInTSPacket(LowlevInTSPacket&& moveSrc)
{
    ORVEL_ASSERT(!moveSrc.isDead());
    m_Container = std::move(moveSrc.m_Container);
    m_DataOffset = moveSrc.m_DataOffset;
    m_TotalSize = moveSrc.m_TotalSize;
    moveSrc.m_DataOffset = 0;
}

inline void LowlevInTSPacket::reset()
{
    if (m_TotalSize == 0) {
        throw TsPacketError("Cannot reset a default created packet.", __FILE__, __LINE__);
    }
    renewContainer();
}

inline bool LowlevInTSPacket::isDead() const
{
    return !m_Container;
}

inline const std::uint8_t* LowlevInTSPacket::getData() const
{
    if (isDead()) {
        throw TsPacketError("Cannot get const data pointer. Object is dead.", __FILE__, __LINE__);
    }
    return m_Container.get() + m_DataOffset;
}

inline std::uint8_t* LowlevInTSPacket::getData()
{
    if (isDead()) {
        throw TsPacketError("Cannot get data pointer. Object is dead.", __FILE__, __LINE__);
    }
    return m_Container.get() + m_DataOffset;
}

inline std::uint8_t* LowlevInTSPacket::getWriteData()
{
    if (isDead()) {
        throw TsPacketError("Cannot get write data pointer. Object is dead.", __FILE__, __LINE__);
    }
    return m_Container.get();
}

inline std::uint32_t LowlevInTSPacket::getTotalSize() const
{
    return m_TotalSize;
}

inline void LowlevInTSPacket::renewContainer()
{
    if (m_TotalSize < PacketSize) {
        m_Container.reset();  // a failed renewal leaves the packet dead
        throw TsPacketError(
            "Cannot reset data container of the packet. template parameter TOTAL_PACKET_SIZE is less than 188 bytes.",
            __FILE__, __LINE__);
    }
    // Value-initialised: a reader of a packet that was never filled sees
    // zeros, not stale heap bytes.
    m_Container = std::make_unique<std::uint8_t[]>(m_TotalSize);
    m_DataOffset = m_TotalSize - PacketSize;
}

}  // namespace Orv::Ts
