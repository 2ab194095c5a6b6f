#include "command_line_checks.h"

#include <cstring>
#include <filesystem>
#include <system_error>

#include <cxxopts.hpp>

#include "orv/cpp_utils/errors.h"

namespace Orv::Utils {

void refuseOverlongArguments(int argc, const char* const* argv)
{
    for (int index = 1; index < argc; ++index) {
        const std::size_t length = std::strlen(argv[index]);
        if (length > ArgumentLimit) {
            throw cxxopts::exceptions::parsing("Argument " + std::to_string(index) + " is " + std::to_string(length) +
                                               " bytes long; no argument may be longer than " +
                                               std::to_string(ArgumentLimit) + " bytes");
        }
    }
}

void refuseOutputOverInput(const OptionPath& output, const std::vector<OptionPath>& inputs)
{
    for (const OptionPath& input : inputs) {
        std::error_code error;  // set, with false, when either path names no file
        if (std::filesystem::equivalent(output.path, input.path, error)) {
            throw Orv::CppUtil::InvalidArgumentError(output.option + " \"" + output.path +
                                                         "\" names the same file as " + input.option + " \"" +
                                                         input.path + "\"; writing the records would destroy it. ",
                                                     __FILE__, __LINE__);
        }
    }
}

}  // namespace Orv::Utils
