#include "orv/userspace_drivers/interfaces/mapping_registry.h"

#include <algorithm>

namespace Orv::Drivers {

namespace {

// Static and constant-initialised: a signal that comes before main finds it
// complete, and the first use needs no guard.
MappingRegistry g_registry;

}  // namespace

MappingRegistry& MappingRegistry::instance()
{
    return g_registry;
}

int MappingRegistry::add(const void* base, std::size_t size, const std::string& text)
{
    for (std::size_t index = 0; index < Capacity; ++index) {
        Slot& slot = m_Slots[index];
        int expected = Free;
        if (!slot.state.compare_exchange_strong(expected, Writing, std::memory_order_acquire)) {
            continue;
        }
        const std::size_t length = std::min(text.size(), TextCapacity);
        std::copy_n(text.begin(), length, slot.text.begin());
        slot.begin.store(reinterpret_cast<std::uintptr_t>(base), std::memory_order_relaxed);
        slot.size.store(size, std::memory_order_relaxed);
        slot.length.store(length, std::memory_order_relaxed);
        slot.state.store(Ready, std::memory_order_release);  // the text before the state
        return static_cast<int>(index);
    }
    return -1;
}

void MappingRegistry::remove(int slot)
{
    if (slot >= 0) {
        m_Slots[static_cast<std::size_t>(slot)].state.store(Free, std::memory_order_release);
    }
}

const char* MappingRegistry::find(const void* address, std::size_t& length) const
{
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    for (const Slot& slot : m_Slots) {
        if (slot.state.load(std::memory_order_acquire) != Ready) {
            continue;
        }
        const std::uintptr_t begin = slot.begin.load(std::memory_order_relaxed);
        // Unsigned: an address below begin wraps to a large offset.
        if (at - begin < slot.size.load(std::memory_order_relaxed)) {
            length = slot.length.load(std::memory_order_relaxed);
            return slot.text.data();
        }
    }
    return nullptr;
}

}  // namespace Orv::Drivers
