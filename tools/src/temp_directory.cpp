/*
 * Makes a uniquely named directory under TMPDIR, or /tmp without it, and removes it with its
 * contents on destruction, ignoring errors because a destructor must not throw.
 */
#include "orv/tools/temp_directory.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "orv/cpp_utils/errors.h"

namespace Orv::Tools {

TempDirectory::TempDirectory()
{
    const char* dir = std::getenv("TMPDIR");
    std::string name = std::string(dir != nullptr ? dir : "/tmp") + "/tarquel-test-XXXXXX";
    if (::mkdtemp(name.data()) == nullptr) {
        // Saved first, as building the message may change errno.
        const int err = errno;
        throw Orv::CppUtil::IOError("Cannot create " + name + ": " + std::strerror(err), __FILE__, __LINE__);
    }
    m_Path = name;
}

TempDirectory::~TempDirectory()
{
    std::error_code ignored;
    std::filesystem::remove_all(m_Path, ignored);
}

}  // namespace Orv::Tools
