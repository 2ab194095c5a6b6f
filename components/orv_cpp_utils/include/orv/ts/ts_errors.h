#pragma once

#include <string>

#include "orv/error.h"

namespace Orv::Ts {

// Base of the transport-stream errors; adds no prefix and is never thrown.
class TsError : public Orv::Error {
protected:
    TsError(const std::string& text, const char* file, int line);
};

class TsPacketError : public TsError {
public:
    TsPacketError(const char* message, const char* file, int line);
};

}  // namespace Orv::Ts
