#include "bus_error_handler.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "orv/userspace_drivers/interfaces/mapping_registry.h"

#include "fatal_error.h"

namespace Orv::Utils {

namespace {

void writeWhole(const char* text, std::size_t length)
{
    while (length > 0) {
        const ssize_t written = ::write(STDERR_FILENO, text, length);
        if (written < 0 && errno != EINTR) {
            return;
        }
        if (written > 0) {
            text += written;
            length -= static_cast<std::size_t>(written);
        }
    }
}

void onBusError(int signum, siginfo_t* info, void* /*context*/)
{
    std::size_t length = 0;
    // Only a fault carries a faulting address; a SIGBUS sent by kill() holds
    // the sender's ids in its place.
    const char* text =
        info->si_code > 0 ? Orv::Drivers::MappingRegistry::instance().find(info->si_addr, length) : nullptr;
    if (text == nullptr) {
        // Raised again with the default action, it takes effect once the
        // handler returns: for a fault the access also repeats and faults anew.
        ::signal(signum, SIG_DFL);
        ::raise(signum);
        return;
    }
    writeWhole(FatalErrorPrefix, std::strlen(FatalErrorPrefix));
    writeWhole(text, length);
    writeWhole("\n", 1);
    ::_exit(EXIT_FAILURE);
}

}  // namespace

void installBusErrorHandler()
{
    struct sigaction action {};
    action.sa_sigaction = onBusError;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGBUS, &action, nullptr);
}

}  // namespace Orv::Utils
