/*
 * Prefixes packet errors; the base between them and the root passes the text on unchanged.
 */
#include "orv/ts/ts_errors.h"

namespace Orv::Ts {

TsError::TsError(const std::string& text, const char* file, int line)
    : Error(text, file, line)
{
}

TsPacketError::TsPacketError(const char* message, const char* file, int line)
    : TsError("TS Packet Error: " + std::string(message), file, line)
{
}

}  // namespace Orv::Ts
