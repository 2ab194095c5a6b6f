/*
 * Gives each general-purpose error its fixed text prefix and passes the result to the root error,
 * which appends the throw site. A class adds nothing else, so the prefix is all that tells the
 * kinds apart in a log.
 */
#include "orv/cpp_utils/errors.h"

namespace Orv::CppUtil {

// The const char* forms convert and delegate, so both forms give one text.

InitializationError::InitializationError(const std::string& message, const char* file, int line)
    : Error("Initialization Error: " + message, file, line)
{
}

InitializationError::InitializationError(const char* message, const char* file, int line)
    : InitializationError(std::string(message), file, line)
{
}

// The doubled "r" belongs to the established message text; do not correct it.
IOError::IOError(const std::string& message, const char* file, int line)
    : Error("IOErrorr: " + message, file, line)
{
}

// The message becomes a std::string first, since two character pointers cannot be joined with "+";
// it must not be null.
NotImplementedError::NotImplementedError(const char* message, const char* file, int line)
    : Error("Not Implemented Error: " + std::string(message), file, line)
{
}

ParsingError::ParsingError(const std::string& message, const char* file, int line)
    : Error("Generic parsing Error: " + message, file, line)
{
}

ParsingError::ParsingError(const char* message, const char* file, int line)
    : ParsingError(std::string(message), file, line)
{
}

OutOfRangeError::OutOfRangeError(const std::string& message, const char* file, int line)
    : Error("Out of Range Error: " + message, file, line)
{
}

InvalidArgumentError::InvalidArgumentError(const std::string& message, const char* file, int line)
    : Error("Invalid Argument Error: " + message, file, line)
{
}

InvalidArgumentError::InvalidArgumentError(const char* message, const char* file, int line)
    : InvalidArgumentError(std::string(message), file, line)
{
}

}  // namespace Orv::CppUtil
