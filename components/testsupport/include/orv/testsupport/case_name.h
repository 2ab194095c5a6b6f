#pragma once

#include <string>

namespace Orv::Testing {

// The name generator of INSTANTIATE_TEST_SUITE_P for case tables whose rows
// carry a name: the one way a case is named. ctest takes the same name, as
// tarquel_discover_tests leaves the parameter's bytes out of it.
inline constexpr auto caseName = [](const auto& testCase) { return std::string(testCase.param.name); };

}  // namespace Orv::Testing
