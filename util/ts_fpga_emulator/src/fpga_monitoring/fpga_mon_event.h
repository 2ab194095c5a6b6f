#pragma once

#include <cstdint>

namespace Orv::Utils {

// The code, not a virtual call, tells a consumer which event class it holds.
enum class FPGAMonEventType : uint32_t {
    InputTSAdded = 0,
    InputTSRemoved = 1,
    CPUPIDAdded = 2,
    CPUPIDRemoved = 3,
};

// Base of the table monitors' events. Events are plain values: a copy is an
// independent event of the same class and code. Deleting through this base
// frees the whole event.
class FPGAMonEvent {
public:
    virtual ~FPGAMonEvent();

    FPGAMonEventType getType() const { return m_Type; }

protected:
    explicit FPGAMonEvent(FPGAMonEventType type);
    FPGAMonEvent(const FPGAMonEvent&) = default;
    FPGAMonEvent& operator=(const FPGAMonEvent&) = default;

private:
    FPGAMonEventType m_Type;
};

}  // namespace Orv::Utils
