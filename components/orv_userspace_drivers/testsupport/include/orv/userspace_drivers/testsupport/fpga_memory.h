#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Orv::Drivers::TestSupport {

// The FPGA's side of a device file: the whole file mapped shared through a
// mapping of its own, so words poked here are what the code under test sees
// through its own PciIf, as if the FPGA had changed them. Word W is bytes 4W to
// 4W+3. Loads and stores are single 32-bit atomic accesses, in program order.
// One FpgaMemory may be used from a thread other than the reader's.
//
// Throws std::system_error when the file cannot be opened or mapped, and
// std::out_of_range for a word outside the file.
class FpgaMemory {
public:
    explicit FpgaMemory(const std::string& path);
    ~FpgaMemory();

    FpgaMemory(const FpgaMemory&) = delete;
    FpgaMemory& operator=(const FpgaMemory&) = delete;

    uint32_t wordCount() const;
    uint32_t peek(uint32_t word) const;
    void poke(uint32_t word, uint32_t value);

private:
    uint32_t* wordAt(uint32_t word) const;

    uint32_t* m_Words = nullptr;
    std::size_t m_ByteSize = 0;
    uint32_t m_WordCount = 0;
};

}  // namespace Orv::Drivers::TestSupport
