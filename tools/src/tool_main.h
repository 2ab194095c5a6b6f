#pragma once

#include <exception>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>

#include <cxxopts.hpp>

// The common frame of the test tools' main functions: an error is one line on
// standard error and exit status 2, leaving 0 and 1 to the tool's verdict.
template <typename Body> int runTool(const char* name, Body body)
{
    try {
        return body();
    } catch (const std::exception& error) {
        std::cerr << name << ": " << error.what() << std::endl;
        return 2;
    }
}

// The parsed command line, or nothing when help was asked for and printed.
// Throws when one of the required options is missing.
inline std::optional<cxxopts::ParseResult> parseArguments(cxxopts::Options& options, int argc, char** argv,
                                                          std::initializer_list<const char*> required)
{
    cxxopts::ParseResult args = options.parse(argc, argv);
    if (args.count("help") != 0) {
        std::cout << options.help() << std::endl;
        return std::nullopt;
    }
    for (const char* name : required) {
        if (args.count(name) == 0) {
            throw std::invalid_argument(std::string("--") + name + " is required");
        }
    }
    return args;
}
