#include "bus_error_handler.h"

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <initializer_list>
#include <string_view>

#include "orv/logging/write_whole.h"
#include "orv/userspace_drivers/interfaces/mapping_registry.h"

#include "fatal_error.h"

namespace Orv::Utils {

namespace {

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
    // Nothing that allocates: the pieces go one after the other.
    for (const std::string_view piece :
         {std::string_view(FatalErrorPrefix), std::string_view(text, length), std::string_view("\n")}) {
        Orv::Log::writeWhole(STDERR_FILENO, piece, StandardErrorWait);
    }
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
