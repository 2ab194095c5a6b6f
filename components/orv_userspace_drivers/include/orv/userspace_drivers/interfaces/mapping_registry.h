#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace Orv::Drivers {

// The device mappings that live in the process, each with a text that names
// its device, for a handler of SIGBUS that must tell which device an access
// failed on: a file standing in for a device that is cut short leaves its
// mapping without pages. Fixed in size and free of locks and allocation, so
// that find() may run in a signal handler that interrupted any code, add()
// and remove() included.
//
// A slot's text is written only while the slot is free to nobody else; a
// mapping is removed before it is unmapped, and never while another thread
// accesses it.
class MappingRegistry {
public:
    static constexpr std::size_t Capacity = 32;
    // Room for a path of the system's maximum length and the words around it.
    static constexpr std::size_t TextCapacity = 4608;

    constexpr MappingRegistry() = default;

    MappingRegistry(const MappingRegistry&) = delete;
    MappingRegistry& operator=(const MappingRegistry&) = delete;

    // The process's registry, constant-initialised: it exists before any
    // code runs and is never destroyed.
    static MappingRegistry& instance();

    // Registers the size bytes from base with text, cut to TextCapacity.
    // Returns the slot, or -1 when every slot is taken: a fault on that
    // mapping then goes unnamed.
    int add(const void* base, std::size_t size, const std::string& text);
    // A slot of add(); -1 does nothing.
    void remove(int slot);
    // The text of the mapping that holds address, with its length, or
    // nullptr. Async-signal-safe.
    const char* find(const void* address, std::size_t& length) const;

private:
    enum SlotState : int { Free, Writing, Ready };

    struct Slot {
        std::atomic<int> state{Free};
        std::atomic<std::uintptr_t> begin{0};
        std::atomic<std::size_t> size{0};
        std::atomic<std::size_t> length{0};
        std::array<char, TextCapacity> text{};
    };

    std::array<Slot, Capacity> m_Slots{};
};

}  // namespace Orv::Drivers
