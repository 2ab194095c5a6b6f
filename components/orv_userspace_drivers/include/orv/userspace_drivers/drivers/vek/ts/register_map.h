#pragma once

#include <cstdint>

// Where the two watched tables and their control bits lie in the FPGA's
// control devices, as 32-bit word indexes of the device mappings (word W is
// bytes 4W to 4W+3). Both devices are mapped from offset 0.
namespace Orv::Drivers::Vek {

// Bit 0 of the flag and bank-select words; their other bits are not ours.
inline constexpr uint32_t kControlBit = 0x1;

// TS input/output device.
inline constexpr uint32_t kIpLutFlagWord = 0;
inline constexpr uint32_t kIpLutFirstWord = 0x800;
inline constexpr uint32_t kIpLutEntryCount = 256;
inline constexpr uint32_t kIpLutWordsPerEntry = 2;

// Router device. The PID lookup table has two banks; the bank-select word
// names the current one, which is the one the FPGA uses.
inline constexpr uint32_t kPidLutFlagWord = 1;
inline constexpr uint32_t kPidLutBankSelectWord = 0x81;
inline constexpr uint32_t kPidLutBank0FirstWord = 0x2000;
inline constexpr uint32_t kPidLutBank1FirstWord = 0x3000;
inline constexpr uint32_t kPidLutEntryCount = 2048;
inline constexpr uint32_t kPidLutWordsPerEntry = 2;

}  // namespace Orv::Drivers::Vek
