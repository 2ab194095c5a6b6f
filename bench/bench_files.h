#pragma once

#include <sys/types.h>

#include <string>

namespace Bench {

// An empty FIFO at path, whatever was there before, so that a round never
// finds what an earlier one left. Returns path; throws std::system_error when
// it cannot be made.
std::string freshFifo(const std::string& path);

// The file's size in bytes; 0 while it does not exist.
off_t fileSize(const std::string& path);

}  // namespace Bench
