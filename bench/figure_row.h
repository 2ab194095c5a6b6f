#pragma once

#include <string>

namespace Bench {

// One row of the figures table that emulator_bench prints.
struct FigureRow {
    std::string figure;
    std::string value;
    std::string reference;
    std::string result;
};

// printf-style formatting of one or two numbers into a cell's text.
std::string format(const char* pattern, double value);
std::string format(const char* pattern, double first, double second);

}  // namespace Bench
