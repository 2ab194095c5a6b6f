#pragma once

#include <ostream>
#include <string>

#include <gmock/gmock.h>

namespace Orv::Testing {

// Matches the whole what() of an error of this component: its prefix, the
// message and the throw site in `source`, a path below the component's root.
inline ::testing::Matcher<std::string> errorText(const std::string& prefix, const std::string& message,
                                                 const std::string& source)
{
    return ::testing::AllOf(
        ::testing::StartsWith(prefix + message + "(../components/orv_userspace_drivers/" + source + ":"),
        ::testing::EndsWith(")"));
}

// Case tables name their rows; a test file brings this in with
// `using Orv::Testing::operator<<;` so that GoogleTest prints the
// row's name rather than its bytes.
template <typename Case> auto operator<<(std::ostream& out, const Case& testCase) -> decltype(out << testCase.name)
{
    return out << testCase.name;
}

}  // namespace Orv::Testing
