#include "orv/testsupport/temp_directory.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "orv/cpp_utils/errors.h"

namespace Orv::Testing {

TempDirectory::TempDirectory()
{
    // Where std::filesystem finds it (TMPDIR, else /tmp), as the device files of
    // the component test support do.
    std::string name = (std::filesystem::temp_directory_path() / "tarquel-test-XXXXXX").string();
    if (::mkdtemp(name.data()) == nullptr) {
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

}  // namespace Orv::Testing
