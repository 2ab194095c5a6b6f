#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "orv/userspace_drivers/interfaces/pci/pciif.h"

namespace Orv::Testing {

// A real device file whose one watched word runs a hook right before each
// single-word read of it, so that a test can change the table at an exact
// point of a snapshot, as the FPGA may. The reads of that word are numbered
// from 1; the hook runs on the reading thread.
class HookedDevice : public Orv::Pci::PciIf {
public:
    HookedDevice(const std::string& path, int32_t mapSize, uint32_t hookedWord,
                 std::function<void(uint64_t readNumber)> hook)
        : PciIf(path, mapSize, 0)
        , m_HookedWord(hookedWord)
        , m_Hook(std::move(hook))
    {
    }

    using PciIf::read32;
    uint32_t read32(uint32_t index) override
    {
        if (index == m_HookedWord) {
            m_Hook(++m_Reads);
        }
        return PciIf::read32(index);
    }

    uint64_t hookedReads() const { return m_Reads; }

private:
    const uint32_t m_HookedWord;
    const std::function<void(uint64_t)> m_Hook;
    std::atomic<uint64_t> m_Reads{0};
};

}  // namespace Orv::Testing
