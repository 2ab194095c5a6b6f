/*
 * Formats doubles through snprintf into fixed buffers, which cut off text beyond 63 characters for
 * one number, 95 for two.
 */
#include "figure_row.h"

#include <cstdio>

namespace Bench {

std::string format(const char* pattern, double value)
{
    char text[64];
    std::snprintf(text, sizeof(text), pattern, value);
    return text;
}

std::string format(const char* pattern, double first, double second)
{
    char text[96];
    std::snprintf(text, sizeof(text), pattern, first, second);
    return text;
}

}  // namespace Bench
