#pragma once

#include <cstdint>
#include <string>

#include "orv/userspace_drivers/interfaces/lindevmemaccessor.h"

namespace Orv::Pci {

// A device file opened read-write and mapped shared, so stores reach the device
// and loads see its current content. Owns the descriptor and the mapping and
// gives both back in close() or on destruction (unmap, then close). Held through
// std::shared_ptr; one thread at a time; never copied.
//
// Three states: not open (after close(): every access raises "is not open."),
// open but not mapped (map size 0: every access raises "has no memory mapped
// into user space."), mapped (accesses work within the mapped size).
//
// Throws Orv::Pci::PciError when the file cannot be opened or mapped (the
// constructor then leaves nothing open), or when the device is accessed in a
// state other than mapped.
class PciIf : public Orv::Drivers::LinDevMemAccessor {
public:
    // Opens devicePath, then maps mapSize bytes from mapOffset unless mapSize is 0.
    PciIf(const std::string& devicePath, int32_t mapSize, int32_t mapOffset);
    ~PciIf() override;

    PciIf(const PciIf&) = delete;
    PciIf& operator=(const PciIf&) = delete;

    // Does nothing while the file is already open.
    void open();
    // Does nothing unless the file is open and nothing is mapped yet. A regular
    // file shorter than offset + size is refused: touching the missing pages
    // would kill the process with SIGBUS. The file is never resized. The
    // mapping is registered with its device's name for a file cut short later.
    void map();
    // Idempotent.
    void close();

    bool isOpen() const;
    bool isMapped() const;
    // The map size while mapped, else 0.
    int32_t getMappedSize() const;

    MemSegment getMemSegment() override;
    void checkDevice() override;

private:
    bool isShortRegularFile() const;

    std::string m_DevicePath;
    int32_t m_Fd = -1;
    int32_t m_MapSize = 0;
    int32_t m_MapOffset = 0;
    uint8_t* m_MappedBase = nullptr;
    // In Orv::Drivers::MappingRegistry while mapped, so that a fault on the
    // mapping can name the device; -1 otherwise.
    int m_MappingSlot = -1;
};

}  // namespace Orv::Pci
