/*
 * Holds the event base's constructor, which fixes the type code, and its destructor.
 */
#include "fpga_monitoring/fpga_mon_event.h"

namespace Orv::Utils {

FPGAMonEvent::FPGAMonEvent(FPGAMonEventType type)
    : m_Type(type)
{
}

FPGAMonEvent::~FPGAMonEvent() = default;

}  // namespace Orv::Utils
