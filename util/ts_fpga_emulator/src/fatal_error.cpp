/*
 * Each function builds on the one before: the exit prints through the prefixing printer, which
 * writes through the time-bounded write.
 */
#include "fatal_error.h"

#include <unistd.h>

#include <cstdlib>

#include "orv/logging/write_whole.h"

namespace Orv::Utils {

bool writeToStandardError(const std::string& text)
{
    return Orv::Log::writeWhole(STDERR_FILENO, text + "\n", StandardErrorWait);
}

void printFatalError(const std::string& text)
{
    // The result is dropped: no channel is left to report a failed write on.
    writeToStandardError(FatalErrorPrefix + text);
}

void exitWithFatalError(const std::exception& error)
{
    printFatalError(error.what());
    std::_Exit(EXIT_FAILURE);
}

}  // namespace Orv::Utils
