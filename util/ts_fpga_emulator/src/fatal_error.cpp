#include "fatal_error.h"

#include <cstdlib>
#include <iostream>

namespace Orv::Utils {

void printFatalError(const std::string& text)
{
    std::cerr << FatalErrorPrefix << text << std::endl;
}

void exitWithFatalError(const std::exception& error)
{
    printFatalError(error.what());
    std::_Exit(EXIT_FAILURE);
}

}  // namespace Orv::Utils
