#pragma once

#include <cstdint>
#include <vector>

namespace Orv::Drivers {

// Element-indexed access to one device's memory. 32- and 16-bit operations take
// an element index (byte offset 4i or 2i), 8-bit ones the byte offset itself; a
// vector touches elements i, i+1, ... in that order. Every access is checked
// against the device's state, its bounds and its alignment before any memory is
// touched, so a refused vector write stores nothing.
//
// Throws: Orv::Drivers::DevMemError for an access outside the memory or not
// aligned to its element size; implementations add errors for an unusable device.
class IMemIf {
public:
    virtual uint32_t read32(uint32_t index) = 0;
    virtual uint16_t read16(uint32_t index) = 0;
    virtual uint8_t read8(uint32_t offset) = 0;
    virtual void write32(uint32_t index, uint32_t value) = 0;
    virtual void write16(uint32_t index, uint16_t value) = 0;
    virtual void write8(uint32_t offset, uint8_t value) = 0;
    virtual std::vector<uint32_t> read32(uint32_t index, uint32_t count) = 0;
    virtual std::vector<uint16_t> read16(uint32_t index, uint32_t count) = 0;
    virtual std::vector<uint8_t> read8(uint32_t offset, uint32_t count) = 0;
    virtual void write32(uint32_t index, const std::vector<uint32_t>& values) = 0;
    virtual void write16(uint32_t index, const std::vector<uint16_t>& values) = 0;
    virtual void write8(uint32_t offset, const std::vector<uint8_t>& values) = 0;
    virtual ~IMemIf() = default;

protected:
    IMemIf() = default;
    IMemIf(const IMemIf&) = default;
    IMemIf& operator=(const IMemIf&) = default;
};

}  // namespace Orv::Drivers
