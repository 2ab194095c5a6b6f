#pragma once

#include <string>

#include <gmock/gmock.h>

namespace Orv::Testing {

// The whole what() of an error of the Orv::Error family thrown in `source`, a
// path from the repository's root: `text` (the prefix and the message), then
// "(", the file as the build names it, ":", the line and ")". Only the line
// is left open.
inline ::testing::Matcher<std::string> errorText(const std::string& text, const std::string& source)
{
    return ::testing::AllOf(::testing::StartsWith(text + "(../" + source + ":"),
                            ::testing::MatchesRegex(".*:[0-9]+\\)"));
}

}  // namespace Orv::Testing
