// tarquel_check: summarises a packet-I/O data file and compares it with the
// routed packets of TS files.
#include <iostream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>

#include <cxxopts.hpp>

#include "orv/tools/pktio_record_check.h"
#include "tool_main.h"

namespace {

cxxopts::Options makeOptions()
{
    cxxopts::Options options("tarquel_check", "Counts the 192-byte records of a packet-I/O data file per TSIIDX and "
                                              "PID and compares them with the routed packets of TS files.\n"
                                              "Exit status: 0 all equal, 1 a difference, 2 an error.");
    cxxopts::OptionAdder add = options.add_options();
    add("d,data", "Packet-I/O data file to read", cxxopts::value<std::string>());
    add("e,expect",
        "\"TSIIDX PID[,PID...] TSFILE\": the records of TSIIDX must be the packets of TSFILE with those PIDs, "
        "in file order; repeatable",
        cxxopts::value<std::string>());
    add("h,help", "Print this help");
    return options;
}

// "TSIIDX PIDS PATH"; the path is the rest of the text, blanks included.
void addExpectation(Orv::Tools::PktioRecordCheck& check, const std::string& text)
{
    std::istringstream in(text);
    uint32_t tsiidx = 0;
    std::string pidList;
    if (!(in >> tsiidx >> pidList)) {
        throw std::invalid_argument("malformed --expect \"" + text + "\"");
    }
    std::set<uint32_t> pids;
    std::istringstream pidsIn(pidList);
    for (std::string pid; std::getline(pidsIn, pid, ',');) {
        pids.insert(static_cast<uint32_t>(std::stoul(pid, nullptr, 0)));
    }
    std::string path;
    std::getline(in >> std::ws, path);
    check.expect(tsiidx, path, pids);
}

int checkRecords(const cxxopts::ParseResult& args)
{
    Orv::Tools::PktioRecordCheck check(args["data"].as<std::string>());
    // Every --expect in command-line order; the option's own value keeps only the last.
    for (const cxxopts::KeyValue& argument : args.arguments()) {
        if (argument.key() == "expect") {
            addExpectation(check, argument.value());
        }
    }
    check.printSummary(std::cout);
    return check.matches() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    return runTool(makeOptions(), argc, argv, {"data"}, checkRecords);
}
