#pragma once

#include <cstdint>

// Where the two watched tables and their control bits lie in the FPGA's
// control devices, as 32-bit word indexes of the device mappings (word W is
// bytes 4W to 4W+3). Both devices are mapped from offset 0.
namespace Orv::Drivers::Vek {

// Bit 0 of the flag and bank-select words; their other bits are not ours.
inline constexpr uint32_t ControlBit = 0x1;

// TS input/output device.
inline constexpr uint32_t IpLutFlagWord = 0;
inline constexpr uint32_t IpLutFirstWord = 0x800;
inline constexpr uint32_t IpLutEntryCount = 256;
inline constexpr uint32_t IpLutWordsPerEntry = 2;

// Router device. The PID lookup table has two banks; the bank-select word
// names the current one, which is the one the FPGA uses.
inline constexpr uint32_t PidLutFlagWord = 1;
inline constexpr uint32_t PidLutBankSelectWord = 0x81;
inline constexpr uint32_t PidLutBank0FirstWord = 0x2000;
inline constexpr uint32_t PidLutBank1FirstWord = 0x3000;
inline constexpr uint32_t PidLutEntryCount = 2048;
inline constexpr uint32_t PidLutWordsPerEntry = 2;

}  // namespace Orv::Drivers::Vek
