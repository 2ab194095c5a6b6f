// tarquel_tables: drives the emulator's watched tables from outside, as the
// FPGA would: word by word through a shared mapping of the device files, the
// word that puts an entry in use written last. Its wait-ready command lets a
// script wait, as the tests do, until a tarquel can be driven.
#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <cxxopts.hpp>

#include "orv/testing/tarquel_readiness.h"
#include "orv/tools/table_entries.h"
#include "orv/userspace_drivers/drivers/vek/vek_platform.h"
#include "orv/userspace_drivers/testsupport/fpga_memory.h"
#include "tool_main.h"

namespace {

namespace Vek = Orv::Drivers::Vek;
using Orv::Testing::FpgaMemory;

// Generous: it bounds a tarquel that hangs in its set-up, it does not time it.
constexpr auto ReadyDeadline = std::chrono::seconds(10);

// Paths of the two device files, filled from the options in writeTables() and handed to whichever
// command runs.
struct Devices {
    std::string tsio;
    std::string router;
};

// One row of the command table. run gets the arguments twice, as numbers and as the text typed,
// with the same positions in both; writeTables() checks the count first, so run may index up to
// the number of names without a check of its own.
struct Command {
    std::vector<std::string> arguments;  // names, for the usage and the count check
    std::function<void(const Devices&, const std::vector<uint32_t>&, const std::vector<std::string>&)> run;
};

// Base 0 lets the prefix choose: "16" and "0x10" both give 16, while "010" is octal and gives 8.
// stoul() throws by itself when there are no digits to read.
uint32_t number(const std::string& text)
{
    size_t end = 0;
    const unsigned long value = std::stoul(text, &end, 0);
    // stoul() stops at the first character it cannot use, so "12x" leaves end at 2 of 3 and is
    // refused here.
    if (end != text.size() || value > 0xFFFFFFFFUL) {
        throw std::invalid_argument("not a number: \"" + text + "\"");
    }
    return static_cast<uint32_t>(value);
}

// A device file of the board's size; an existing file keeps its content.
void makeDeviceFile(const std::string& path, uint32_t size)
{
    if (!std::filesystem::exists(path)) {
        // resize_file() fails on a missing file, so an empty one is created first; the temporary
        // stream closes it again at the end of the statement.
        std::ofstream(path, std::ios::binary);
    }
    std::filesystem::resize_file(path, size);
    FpgaMemory(path).clearTables();
}

// Arguments are numbers except the IP address of add-input, passed as text.
const std::map<std::string, Command>& commands()
{
    // Built at the first call and kept until the program ends, so iterators into it stay valid.
    // The map sorts by name, which is also the order of the commands in the help.
    static const std::map<std::string, Command> table = {
        {"create",
         {{},
          [](const Devices& d, const auto&, const auto&) {
              makeDeviceFile(d.tsio, Vek::getTsioDeviceMemSize());
              makeDeviceFile(d.router, Vek::getRouterDeviceMemSize());
          }}},
        {"clear",
         {{},
          [](const Devices& d, const auto&, const auto&) {
              FpgaMemory(d.tsio).clearTables();
              FpgaMemory(d.router).clearTables();
          }}},
        {"add-input",
         {{"INDEX", "TSIIDX", "IP", "PORT"},
          [](const Devices& d, const std::vector<uint32_t>& n, const std::vector<std::string>& text) {
              FpgaMemory tsio(d.tsio);
              // The address has no number: for INDEX 3, TSIIDX 7 and PORT 5000, n is {3, 7, 0,
              // 5000} and the address is taken from text[2].
              Orv::Tools::addInput(tsio, n[0], n[1], text[2], n[3]);
          }}},
        {"remove-input",
         {{"INDEX"},
          [](const Devices& d, const std::vector<uint32_t>& n, const auto&) {
              FpgaMemory tsio(d.tsio);
              Orv::Tools::removeInput(tsio, n[0]);
          }}},
        {"add-route",
         {{"INDEX", "TSIIDX", "PID"},
          [](const Devices& d, const std::vector<uint32_t>& n, const auto&) {
              FpgaMemory router(d.router);
              // toOutputToo is not given here, so its declared default applies.
              Orv::Tools::addCpuRoute(router, n[0], n[1], n[2]);
          }}},
        {"remove-route",
         {{"INDEX"},
          [](const Devices& d, const std::vector<uint32_t>& n, const auto&) {
              FpgaMemory router(d.router);
              Orv::Tools::removeRoute(router, n[0]);
          }}},
        // The devices are not used: the probe looks at the process alone.
        {"wait-ready",
         {{"PID"},
          [](const Devices&, const std::vector<uint32_t>& n, const auto&) {
              const auto pid = static_cast<pid_t>(n[0]);
              if (!Orv::Testing::waitUntilTarquelReady(pid, ReadyDeadline)) {
                  throw std::runtime_error("process " + std::to_string(pid) + " ended or was not ready within " +
                                           std::to_string(ReadyDeadline.count()) + " s");
              }
          }}},
    };
    return table;
}

std::string commandList()
{
    std::string text = "Commands:";
    for (const auto& [name, command] : commands()) {
        text += "\n  " + name;
        for (const std::string& argument : command.arguments) {
            text += " " + argument;
        }
    }
    return text;
}

cxxopts::Options makeOptions()
{
    cxxopts::Options options("tarquel_tables", "Writes entries of the IP input table and the PID lookup table into "
                                               "the device files, as the FPGA would, or waits until the tarquel of "
                                               "a process id has set up and waits for its exit signal.\n" +
                                                   commandList());
    options.positional_help("COMMAND [ARGUMENTS...]");
    cxxopts::OptionAdder add = options.add_options();
    add("t,tsio_dev", "TS input/output device file (IP input table)",
        cxxopts::value<std::string>()->default_value(Vek::getDefaultTsioDevicePath()));
    add("r,router_dev", "Router device file (PID lookup table)",
        cxxopts::value<std::string>()->default_value(Vek::getDefaultRouterDevicePath()));
    add("command", "", cxxopts::value<std::string>());
    // The default lets writeTables() read the option even when a command such as clear is given
    // alone.
    add("arguments", "", cxxopts::value<std::vector<std::string>>()->default_value(""));
    add("h,help", "Print this help");
    // The first bare word becomes the command and the list option takes the words after it, so the
    // order of these two names matters.
    options.parse_positional({"command", "arguments"});
    return options;
}

// Checks the name, the count and the numbers before it runs the command, so a mistyped line
// changes no device file. Errors leave as exceptions, which runTool() turns into a message and
// exit status 2.
int writeTables(const cxxopts::ParseResult& args)
{
    const auto found = commands().find(args["command"].as<std::string>());
    if (found == commands().end()) {
        throw std::invalid_argument("unknown command \"" + args["command"].as<std::string>() + "\"");
    }
    std::vector<std::string> text = args["arguments"].as<std::vector<std::string>>();
    // Empty texts go before the count is checked, so that the option's default does not count as
    // an argument. An empty argument typed by the user is dropped as well.
    text.erase(std::remove(text.begin(), text.end(), std::string()), text.end());
    const Command& command = found->second;
    if (text.size() != command.arguments.size()) {
        throw std::invalid_argument(found->first + " takes " + std::to_string(command.arguments.size()) + " arguments");
    }
    std::vector<uint32_t> numbers;
    for (size_t i = 0; i < text.size(); ++i) {
        // The 0 keeps numbers and text in step, so one index serves both; a new command with a
        // text argument needs a case like this one.
        numbers.push_back(command.arguments[i] == "IP" ? 0 : number(text[i]));
    }
    command.run({args["tsio_dev"].as<std::string>(), args["router_dev"].as<std::string>()}, numbers, text);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // As command is required here, writeTables() can read it without asking whether it was given.
    return runTool(makeOptions(), argc, argv, {"command"}, writeTables);
}
