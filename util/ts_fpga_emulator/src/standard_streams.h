#pragma once

namespace Orv::Utils {

// Makes descriptors 0, 1 and 2 safe to use before anything else is opened.
// A daemon started with one of them closed would otherwise hand that number
// to the first file it opens, a mapped control device or the data device,
// and the log or a signal message would be written into it: each closed one
// is opened on /dev/null. And standard error is untied from standard output,
// so that a signal or error message never waits for a standard output that
// nobody reads.
//
// Call it first in main, on the only thread. Throws Orv::CppUtil::IOError
// when /dev/null cannot be opened.
void prepareStandardStreams();

}  // namespace Orv::Utils
