/*
 * A stop is held twice, as an atomic flag and as an eventfd count that is never read back, so the
 * descriptor stays readable for every later poll().
 */
#include "tspacket_streaming/stop_signal.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "orv/cpp_utils/errors.h"

namespace Orv::Utils {

StopSignal::StopSignal()
    : m_Fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    if (m_Fd == -1) {
        const int err = errno;  // formatting may overwrite errno
        throw Orv::CppUtil::IOError(std::string("Cannot create the stop event of a stream: ") + std::strerror(err),
                                    __FILE__, __LINE__);
    }
}

// A constructor that throws runs no destructor, so m_Fd is a real descriptor here.
StopSignal::~StopSignal()
{
    ::close(m_Fd);
}

// The flag comes first: a waiter woken by the descriptor finds it set.
void StopSignal::request() noexcept
{
    m_Requested = true;
    ::eventfd_write(m_Fd, 1);
}

bool StopSignal::isRequested() const noexcept
{
    return m_Requested;
}

int StopSignal::fd() const noexcept
{
    return m_Fd;
}

bool StopSignal::isRequestedWithin(std::chrono::milliseconds timeout) const
{
    pollfd stop{m_Fd, POLLIN, 0};
    ::poll(&stop, 1, static_cast<int>(timeout.count()));
    // The flag alone decides, whatever ended poll(); a signal can end the wait early with false.
    return isRequested();
}

}  // namespace Orv::Utils
