#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "orv/testing/tarquel_readiness.h"

// Helpers shared by the application's in-process and end-to-end tests.
namespace Orv::Testing {

constexpr const char* InputUri = "udp://239.1.1.1:1234";
constexpr const char* InputIp = "239.1.1.1";
constexpr uint32_t InputPort = 1234;

// The one probe of threads for the in-process tests and the real binary alike.
using Orv::Testing::threadCount;

// An argv as main gets it; the strings must outlive the returned pointers.
inline std::vector<char*> argvOf(std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    return argv;
}

// Everything a file holds, byte for byte; empty when it cannot be read.
inline std::string fileBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The first line of a text, without its line end.
inline std::string firstLine(const std::string& text)
{
    return text.substr(0, text.find('\n'));
}

inline std::string signalMessage(int signum)
{
    return std::string("\nReceived signal ") + (signum == SIGINT ? "SIGINT" : "SIGTERM") + "\n";
}

// The texts of the initialisation errors as the user sees them on standard
// error: "Initialization Error: ", the message, then the throw site's file
// and line in parentheses.
inline std::string initializationErrorText(const std::string& message, int line)
{
    return "Initialization Error: " + message +
           "(../util/ts_fpga_emulator/src/tarquel_app.cpp:" + std::to_string(line) + ")";
}

// The option error of an argument longer than tarquel accepts; index counts
// from the first argument after the program name.
inline std::string overlongArgumentText(int index, std::size_t length)
{
    return "Argument " + std::to_string(index) + " is " + std::to_string(length) +
           " bytes long; no argument may be longer than 8192 bytes";
}

// An argument of exactly length bytes: the text, filled up with filler.
inline std::string argumentOfLength(const std::string& text, std::size_t length, char filler = 'a')
{
    return text + std::string(length - text.size(), filler);
}

inline std::string noPairsText()
{
    return initializationErrorText("No file/URI pairs given via the -f/--file_uri_pair option.", 143);
}

inline std::string malformedPairText(const std::string& entry)
{
    return initializationErrorText("Invalid formatted URI/file pair \"" + entry + "\". ", 203);
}

inline std::string repeatedUriText(const std::string& entry)
{
    return initializationErrorText("Rendundant URI in URI/file pair \"" + entry + "\". ", 209);
}

}  // namespace Orv::Testing
