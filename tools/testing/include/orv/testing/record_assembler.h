#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace Orv::Testing {

// Rebuilds the 192-byte records of the packet-I/O data device from reads
// that end anywhere, as a FIFO's do: a record begun in one read is kept
// until a later one completes it.
class RecordAssembler {
public:
    // Gets count whole records, back to back, valid for the call only.
    using Records = std::function<void(const uint8_t* records, std::size_t count)>;

    // Hands the records that data completes, in order, to take; several
    // calls when a record begun earlier comes first.
    void add(const uint8_t* data, std::size_t size, const Records& take);

    // Bytes of a record begun and not yet complete.
    std::size_t pendingBytes() const { return m_Pending.size(); }

private:
    std::vector<uint8_t> m_Pending;
};

}  // namespace Orv::Testing
