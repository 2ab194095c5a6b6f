#pragma once

#include <string>

#include "orv/error.h"

// The general-purpose errors. Each adds only its prefix; the text layout is
// Orv::Error's. Throw them with __FILE__ and __LINE__ of the throw site.
namespace Orv::CppUtil {

class InitializationError : public Orv::Error {
public:
    InitializationError(const std::string& message, const char* file, int line);
    InitializationError(const char* message, const char* file, int line);
};

class IOError : public Orv::Error {
public:
    IOError(const std::string& message, const char* file, int line);
};

class NotImplementedError : public Orv::Error {
public:
    NotImplementedError(const char* message, const char* file, int line);
};

class ParsingError : public Orv::Error {
public:
    ParsingError(const std::string& message, const char* file, int line);
    ParsingError(const char* message, const char* file, int line);
};

class OutOfRangeError : public Orv::Error {
public:
    OutOfRangeError(const std::string& message, const char* file, int line);
};

class InvalidArgumentError : public Orv::Error {
public:
    InvalidArgumentError(const std::string& message, const char* file, int line);
    InvalidArgumentError(const char* message, const char* file, int line);
};

}  // namespace Orv::CppUtil
