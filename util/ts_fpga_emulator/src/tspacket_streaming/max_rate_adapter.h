#pragma once

#include <cstdint>

#include "tspacket_streaming/rate_adapter.h"

namespace Orv::Utils {

// Releases every packet as soon as it is read: the rate is whatever reading
// the file and writing the device allow.
class MaxRateAdapter : public IRateAdapter {
public:
    ~MaxRateAdapter() override;

    int bufferPacket(const Orv::Ts::TSPacket& newest, bool lastPacket) override;
    uint32_t getBufferSize() override;
    void delayPacket() override;
};

}  // namespace Orv::Utils
