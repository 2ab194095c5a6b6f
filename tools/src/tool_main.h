#pragma once

#include <exception>
#include <initializer_list>
#include <iostream>
#include <stdexcept>
#include <string>

#include <cxxopts.hpp>

// The common frame of the test tools' main functions: parses the command
// line, prints the help when it is asked for, checks that the required
// options are there and hands the result to body, whose result is the exit
// status. An error is one line on standard error and exit status 2, leaving
// 0 and 1 to the tool's verdict.
template <typename Body>
int runTool(cxxopts::Options options, int argc, char** argv, std::initializer_list<const char*> required, Body body)
{
    try {
        const cxxopts::ParseResult args = options.parse(argc, argv);
        if (args.count("help") != 0) {
            std::cout << options.help() << std::endl;
            return 0;
        }
        for (const char* name : required) {
            if (args.count(name) == 0) {
                throw std::invalid_argument(std::string("--") + name + " is required");
            }
        }
        return body(args);
    } catch (const std::exception& error) {
        std::cerr << options.program() << ": " << error.what() << std::endl;
        return 2;
    }
}
