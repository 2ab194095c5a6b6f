#pragma once

#include <exception>
#include <string>

namespace Orv::Utils {

inline constexpr const char* FatalErrorPrefix = "TARQUEL - fatal Error: ";

// The one form of tarquel's fatal messages on standard error:
// "TARQUEL - fatal Error: ", the text, a line end and a flush.
void printFatalError(const std::string& text);

// For an error that the emulator cannot go on after, on any thread: prints it
// and ends the process with a failure status at once. std::exit would run the
// static destructors, whose teardown may join the very thread that calls this.
[[noreturn]] void exitWithFatalError(const std::exception& error);

}  // namespace Orv::Utils
