/*
 * Compares the bytes waiting in a pipe with its capacity and calls it full within one page of
 * that: 61440 of 65536 with 4096-byte pages.
 */
#include "orv/testing/fifo_fill.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace Orv::Testing {

bool FifoFill::full() const
{
    return held >= capacity - ::sysconf(_SC_PAGESIZE);
}

std::optional<FifoFill> fifoFill(int fd)
{
    int held = 0;
    const int capacity = ::fcntl(fd, F_GETPIPE_SZ);
    if (capacity == -1 || ::ioctl(fd, FIONREAD, &held) != 0) {
        return std::nullopt;
    }
    return FifoFill{held, capacity};
}

}  // namespace Orv::Testing
