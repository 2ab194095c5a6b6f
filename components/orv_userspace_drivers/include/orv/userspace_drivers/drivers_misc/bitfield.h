#pragma once

#include <cstdint>

namespace Orv::Drivers::Misc {

// One field of a 32-bit table word: `width` bits upwards from bit `lowBit`
// (bit n has the value 2 to the power n), with lowBit + width at most 32.
// Every table entry class places and extracts its fields through these, so the
// shift-and-mask arithmetic is written once.
class BitField {
public:
    constexpr BitField(unsigned lowBit, unsigned width)
        : m_LowBit(lowBit)
        , m_Width(width)
    {
    }

    // The largest value the field can hold; also the cleared value of the
    // index fields that use all ones as "unassigned".
    constexpr uint32_t maxValue() const { return m_Width >= 32 ? UINT32_MAX : (uint32_t{1} << m_Width) - 1; }

    // The value moved into place; bits above the width are dropped, so a field
    // can never spill into its neighbours.
    constexpr uint32_t place(uint32_t value) const { return (value & maxValue()) << m_LowBit; }

    constexpr uint32_t extract(uint32_t word) const { return (word >> m_LowBit) & maxValue(); }

    constexpr bool isSet(uint32_t word) const { return extract(word) != 0; }

private:
    unsigned m_LowBit;
    unsigned m_Width;
};

}  // namespace Orv::Drivers::Misc
