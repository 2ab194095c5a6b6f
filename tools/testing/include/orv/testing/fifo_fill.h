#pragma once

#include <optional>

namespace Orv::Testing {

// How much a FIFO holds against what the kernel lets it hold.
struct FifoFill {
    long held = 0;
    long capacity = 0;

    // Less than a page is free: a write that does not fit the last page
    // starts a new one, so the rest of it stays empty.
    bool full() const;
};

// Read through a descriptor of either end; nothing when the kernel does not
// tell, as for a descriptor that is no FIFO.
std::optional<FifoFill> fifoFill(int fd);

}  // namespace Orv::Testing
