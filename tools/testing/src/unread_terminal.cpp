#include "orv/testing/unread_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace Orv::Testing {

namespace {

// A throwing constructor gets no destructor: what it opened is closed here.
[[noreturn]] void fail(const char* step, int master, int terminal)
{
    const int err = errno;
    for (const int fd : {master, terminal}) {
        if (fd != -1) {
            ::close(fd);
        }
    }
    throw std::system_error(err, std::generic_category(), step);
}

}  // namespace

UnreadTerminal::UnreadTerminal()
    : m_Master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC))
    , m_Terminal(-1)
{
    if (m_Master == -1) {
        fail("posix_openpt", m_Master, m_Terminal);
    }
    const char* name = ::grantpt(m_Master) == 0 && ::unlockpt(m_Master) == 0 ? ::ptsname(m_Master) : nullptr;
    m_Terminal = name != nullptr ? ::open(name, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC) : -1;
    termios raw{};
    if (m_Terminal == -1 || ::tcgetattr(m_Terminal, &raw) != 0) {
        fail("opening the pseudo-terminal", m_Master, m_Terminal);
    }
    ::cfmakeraw(&raw);
    if (::tcsetattr(m_Terminal, TCSANOW, &raw) != 0) {
        fail("tcsetattr", m_Master, m_Terminal);
    }
    m_Path = name;
}

UnreadTerminal::~UnreadTerminal()
{
    ::close(m_Terminal);
    ::close(m_Master);
}

// A terminal frees room as it moves what it holds from one buffer to the
// next, without waking the writers that wait for room; every write to it
// wakes them, one of no bytes too. So a writer that could go on is woken
// first, and the terminal is full only once it has none.
bool UnreadTerminal::isFull() const
{
    [[maybe_unused]] const ssize_t none = ::write(m_Terminal, "", 0);
    pollfd room{m_Terminal, POLLOUT, 0};
    return ::poll(&room, 1, 0) == 0;
}

}  // namespace Orv::Testing
