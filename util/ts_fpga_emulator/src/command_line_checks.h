#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Checks of the command line that neither cxxopts nor the set-up makes. Both
// run before anything is opened.
namespace Orv::Utils {

// Longer than any real argument, an option with a URI and a path of PATH_MAX
// bytes included: an argument beyond it is a mistake of whatever composed the
// command line, said as such before cxxopts copies it into its results.
constexpr std::size_t ArgumentLimit = 8192;

// Throws cxxopts::exceptions::parsing, an option error like cxxopts' own,
// for the first argument after the program name that is longer than
// ArgumentLimit bytes. Must run before cxxopts sees the arguments.
void refuseOverlongArguments(int argc, const char* const* argv);

// A path of the command line and the option that gave it, as the user knows
// it ("-t/--tsio_dev").
struct OptionPath {
    std::string option;
    std::string path;
};

// Throws Orv::CppUtil::InvalidArgumentError when output names the same file
// as one of inputs (same device and inode, links followed), or leads to the
// same place as one of them where either names no file yet: an output that
// is created there would be read back as that input. An empty path, or one
// that cannot be resolved, names no file and is no other.
void refuseOutputOverInput(const OptionPath& output, const std::vector<OptionPath>& inputs);

}  // namespace Orv::Utils
