#include "standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>

#include "orv/cpp_utils/errors.h"

namespace Orv::Utils {

namespace {

bool isClosed(int fd)
{
    return ::fcntl(fd, F_GETFD) == -1 && errno == EBADF;
}

}  // namespace

void prepareStandardStreams()
{
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        // The lower descriptors are open by now, so open() takes fd itself:
        // it always returns the lowest free number.
        if (isClosed(fd) && ::open("/dev/null", O_RDWR) == -1) {
            const int error = errno;  // formatting may overwrite errno
            throw Orv::CppUtil::IOError("Cannot open /dev/null for the closed descriptor " + std::to_string(fd) + ": " +
                                            std::strerror(error),
                                        __FILE__, __LINE__);
        }
    }
    std::cerr.tie(nullptr);
}

}  // namespace Orv::Utils
