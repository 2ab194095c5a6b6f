/*
 * Creates a uniquely named file, sizes it, and unlinks it at the end.
 */
#include "orv/userspace_drivers/testsupport/temp_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace Orv::Testing {

TempFile::TempFile(uint32_t byteSize)
    : m_Path((std::filesystem::temp_directory_path() / "tarquel-dev-XXXXXX").string())
{
    // Replaces the X's inside m_Path itself, so the member then holds the real name.
    const int fd = ::mkstemp(m_Path.data());
    if (fd == -1) {
        throw std::system_error(errno, std::generic_category(), "mkstemp " + m_Path);
    }
    // ftruncate fills with zeros without writing them.
    if (::ftruncate(fd, static_cast<off_t>(byteSize)) != 0) {
        // Saved before the cleanup, which is needed here because a throwing constructor runs no
        // destructor.
        const int error = errno;
        ::close(fd);
        ::unlink(m_Path.c_str());
        throw std::system_error(error, std::generic_category(), "ftruncate " + m_Path);
    }
    ::close(fd);
}

TempFile::~TempFile()
{
    ::unlink(m_Path.c_str());
}

const std::string& TempFile::path() const
{
    return m_Path;
}

}  // namespace Orv::Testing
