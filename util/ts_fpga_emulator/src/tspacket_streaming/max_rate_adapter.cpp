/*
 * Holds no state and does not wait: both results are 1 whatever the packet, the last included.
 */
#include "tspacket_streaming/max_rate_adapter.h"

namespace Orv::Utils {

MaxRateAdapter::~MaxRateAdapter() = default;

int MaxRateAdapter::bufferPacket(const Orv::Ts::TSPacket& /*newest*/, bool /*lastPacket*/)
{
    return 1;
}

uint32_t MaxRateAdapter::getBufferSize()
{
    return 1;
}

void MaxRateAdapter::delayPacket()
{
}

}  // namespace Orv::Utils
