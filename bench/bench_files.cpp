/*
 * Replaces paths by new FIFOs and reads file sizes through direct POSIX calls.
 */
#include "bench_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace Bench {

std::string freshFifo(const std::string& path)
{
    ::unlink(path.c_str());
    // If unlink left something in place, mkfifo fails with EEXIST and this throws.
    if (::mkfifo(path.c_str(), 0600) != 0) {
        throw std::system_error(errno, std::generic_category(), "mkfifo " + path);
    }
    return path;
}

off_t fileSize(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_size : 0;
}

}  // namespace Bench
