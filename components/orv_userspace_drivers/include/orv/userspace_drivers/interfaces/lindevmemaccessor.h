#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "orv/userspace_drivers/interfaces/imemif.h"

namespace Orv::Drivers {

// Implements IMemIf on a memory segment that a subclass supplies. Each call asks
// for the segment once and checks the whole range once (device, bound,
// alignment), then makes exactly one access of the element's width per element,
// in ascending order, never merged, split or cached: device registers may have
// side effects and the FPGA changes the memory on its own.
//
// Throws: whatever checkDevice() raises; Orv::Drivers::DevMemError for a range
// outside the segment or a misaligned offset. Nothing is read or written then.
class LinDevMemAccessor : public IMemIf {
public:
    struct MemSegment {
        uint32_t byteSize = 0;
        uint8_t* base = nullptr;
    };

    enum class AccessType { R32 = 0, R16 = 1, R8 = 2, W32 = 3, W16 = 4, W8 = 5 };

    uint32_t read32(uint32_t index) override;
    uint16_t read16(uint32_t index) override;
    uint8_t read8(uint32_t offset) override;
    void write32(uint32_t index, uint32_t value) override;
    void write16(uint32_t index, uint16_t value) override;
    void write8(uint32_t offset, uint8_t value) override;
    std::vector<uint32_t> read32(uint32_t index, uint32_t count) override;
    std::vector<uint16_t> read16(uint32_t index, uint32_t count) override;
    std::vector<uint8_t> read8(uint32_t offset, uint32_t count) override;
    void write32(uint32_t index, const std::vector<uint32_t>& values) override;
    void write16(uint32_t index, const std::vector<uint16_t>& values) override;
    void write8(uint32_t offset, const std::vector<uint8_t>& values) override;
    ~LinDevMemAccessor() override = default;

    virtual MemSegment getMemSegment() = 0;
    // Runs before every access; a subclass raises when its device is unusable.
    virtual void checkDevice();

    // Offsets and sizes are 64-bit so that four times a 32-bit index, plus the
    // size, can never wrap back into the segment.
    void checkAccess(uint32_t segmentByteSize, uint64_t byteOffset, uint64_t byteSize, AccessType type);
    static bool checkBoundary(uint32_t segmentByteSize, uint64_t byteOffset, uint64_t byteSize);
    static bool checkAlignment(uint64_t byteOffset, AccessType type);
    static std::string accessTypeToString(AccessType type);

private:
    template <typename Element> volatile Element* checkedElements(uint32_t index, uint64_t count, AccessType type);
    template <typename Element> Element readElement(uint32_t index, AccessType type);
    template <typename Element> void writeElement(uint32_t index, Element value, AccessType type);
    template <typename Element> std::vector<Element> readElements(uint32_t index, uint32_t count, AccessType type);
    template <typename Element> void writeElements(uint32_t index, const std::vector<Element>& values, AccessType type);
};

}  // namespace Orv::Drivers
