#pragma once

#include <chrono>
#include <exception>
#include <string>

namespace Orv::Utils {

inline constexpr const char* FatalErrorPrefix = "TARQUEL - fatal Error: ";

// How long one message to standard error may hold up its writer: a standard
// error that nobody reads must not keep the emulator from its exit.
inline constexpr std::chrono::milliseconds StandardErrorWait{1000};

// The message text and a line end to standard error, in one write where it
// fits, within StandardErrorWait; false when standard error did not take it.
bool writeToStandardError(const std::string& text);

// The one form of tarquel's fatal messages on standard error:
// "TARQUEL - fatal Error: ", the text and a line end.
void printFatalError(const std::string& text);

// For an error that the emulator cannot go on after, on any thread: prints it
// and ends the process with a failure status at once. std::exit would run the
// static destructors, whose teardown may join the very thread that calls this.
[[noreturn]] void exitWithFatalError(const std::exception& error);

}  // namespace Orv::Utils
