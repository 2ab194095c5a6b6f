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

namespace {

// As many links as the kernel follows in one path name; a longer chain fails
// to open, so it leads nowhere.
constexpr int MaxLinks = 40;

// Where opening path arrives: absolute, normalised, every link followed,
// also a last one that names no file yet, since opening it to write creates
// the file it names. Empty when that cannot be told.
std::filesystem::path destinationOf(const std::string& path)
{
    namespace fs = std::filesystem;
    if (path.empty()) {
        return {};
    }
    std::error_code error;
    fs::path at = fs::absolute(path, error);
    for (int links = 0; !error && links <= MaxLinks; ++links) {
        // Resolves every component that exists; the rest is only normalised,
        // and a dangling last link stays as it is.
        at = fs::weakly_canonical(at, error);
        if (error) {
            break;
        }
        const fs::file_status status = fs::symlink_status(at, error);  // a path that names no file is known
        if (!fs::status_known(status)) {
            break;
        }
        if (!fs::is_symlink(status)) {
            return at;
        }
        at = at.parent_path() / fs::read_symlink(at, error);  // an absolute target replaces the whole
    }
    return {};
}

bool sameFile(const std::string& first, const std::string& second)
{
    std::error_code error;  // set, with false, when either path names no file
    if (std::filesystem::equivalent(first, second, error)) {
        return true;
    }
    const std::filesystem::path destination = destinationOf(first);
    return !destination.empty() && destination == destinationOf(second);
}

}  // namespace

void refuseOutputOverInput(const OptionPath& output, const std::vector<OptionPath>& inputs)
{
    for (const OptionPath& input : inputs) {
        if (sameFile(output.path, input.path)) {
            throw Orv::CppUtil::InvalidArgumentError(output.option + " \"" + output.path +
                                                         "\" names the same file as " + input.option + " \"" +
                                                         input.path + "\"; writing the records would destroy it. ",
                                                     __FILE__, __LINE__);
        }
    }
}

}  // namespace Orv::Utils
