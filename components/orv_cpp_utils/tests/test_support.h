#pragma once

#include <string>

#include <gmock/gmock.h>

namespace Orv::Testing {

// The text of an error thrown in a source file of this library: the prefixed
// message, then "(", the file as the build names it, ":", the line and ")".
inline ::testing::Matcher<std::string> errorTextFrom(const std::string& prefixedMessage, const std::string& source)
{
    return ::testing::AllOf(::testing::StartsWith(prefixedMessage + "(../components/orv_cpp_utils/src/" + source + ":"),
                            ::testing::EndsWith(")"));
}

}  // namespace Orv::Testing
