// tarquel_tsgen: writes a constant-bit-rate TS file with correct PCRs.
#include <cstdint>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <cxxopts.hpp>

#include "orv/tools/ts_generator.h"
#include "tool_main.h"

namespace {

// Most defaults are taken from a default TsGeneratorConfig, so the help shows the values the
// generator itself starts from; the data PIDs and the first PCR are spelled out here. The three
// length options have no default, because packetCount() needs to see which one was given.
cxxopts::Options makeOptions()
{
    const Orv::Tools::TsGeneratorConfig defaults;
    cxxopts::Options options("tarquel_tsgen", "Writes a constant-bit-rate MPEG-2 TS file with PCRs, a PAT and a PMT.");
    cxxopts::OptionAdder add = options.add_options();
    add("o,output", "File to write", cxxopts::value<std::string>());
    add("n,packets", "Number of whole packets", cxxopts::value<uint64_t>());
    add("d,duration", "Seconds of stream at the bit rate (default 1 when no length is given)",
        cxxopts::value<double>());
    add("s,size", "Bytes of whole packets at most", cxxopts::value<uint64_t>());
    add("r,rate", "Bit rate in bits per second",
        cxxopts::value<uint64_t>()->default_value(std::to_string(defaults.bitRate)));
    add("pids", "Data PIDs, comma separated", cxxopts::value<std::vector<uint32_t>>()->default_value("256,257,258"));
    add("pcr-pid", "PID that carries the PCR",
        cxxopts::value<uint32_t>()->default_value(std::to_string(defaults.pcrPid)));
    add("pcr-interval-ms", "Milliseconds between PCRs (1 to 100)",
        cxxopts::value<uint32_t>()->default_value(std::to_string(defaults.pcrIntervalMs)));
    add("pmt-pid", "PID of the PMT", cxxopts::value<uint32_t>()->default_value(std::to_string(defaults.pmtPid)));
    add("first-pcr", "PCR of the first packet in 27 MHz ticks", cxxopts::value<uint64_t>()->default_value("0"));
    add("partial", "Bytes of one more packet to append (0 to 187)", cxxopts::value<uint32_t>()->default_value("0"));
    add("h,help", "Print this help");
    return options;
}

// Turns whichever length option was given into whole packets. Two of them could contradict each
// other, so that is an error rather than a matter of precedence.
uint64_t packetCount(const cxxopts::ParseResult& args, uint64_t bitRate)
{
    if (args.count("packets") + args.count("duration") + args.count("size") > 1) {
        throw std::invalid_argument("give only one of --packets, --duration and --size");
    }
    if (args.count("packets") != 0) {
        return args["packets"].as<uint64_t>();
    }
    if (args.count("size") != 0) {
        return Orv::Tools::TsGenerator::packetsForSize(args["size"].as<uint64_t>());
    }
    // Without a length option the count is for one second, so it follows the bit rate: 1000
    // packets at 1504000 bit/s.
    const double seconds = args.count("duration") != 0 ? args["duration"].as<double>() : 1.0;
    return Orv::Tools::TsGenerator::packetsForDuration(seconds, bitRate);
}

int generate(const cxxopts::ParseResult& args)
{
    Orv::Tools::TsGeneratorConfig config;
    config.bitRate = args["rate"].as<uint64_t>();
    config.pids = args["pids"].as<std::vector<uint32_t>>();
    config.pcrPid = args["pcr-pid"].as<uint32_t>();
    config.pcrIntervalMs = args["pcr-interval-ms"].as<uint32_t>();
    config.pmtPid = args["pmt-pid"].as<uint32_t>();
    config.firstPcr = args["first-pcr"].as<uint64_t>();
    const uint32_t partial = args["partial"].as<uint32_t>();
    // Checked here because writeFile() would quietly shorten a larger value to 187, and the line
    // printed at the end would then be untrue.
    if (partial >= Orv::Tools::TsGenerator::PacketSize) {
        throw std::invalid_argument("--partial must be below 188");
    }
    const std::string path = args["output"].as<std::string>();
    const uint64_t packets = packetCount(args, config.bitRate);

    // The constructor throws on an unusable configuration before writeFile() opens the path and
    // empties it, so a bad option leaves an existing file alone.
    Orv::Tools::TsGenerator generator(config);
    generator.writeFile(path, packets, partial);
    // Reached after writeFile() has checked the stream, so these totals describe a file that was
    // written in full.
    std::cout << path << ": " << packets << " packets (" << packets * Orv::Tools::TsGenerator::PacketSize
              << " bytes) + " << partial << " bytes, " << config.bitRate << " bit/s, PCR on PID " << config.pcrPid
              << " every " << config.pcrIntervalMs << " ms" << std::endl;
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // Requiring output here lets generate() read it unchecked; what generate() throws ends as exit
    // status 2.
    return runTool(makeOptions(), argc, argv, {"output"}, generate);
}
