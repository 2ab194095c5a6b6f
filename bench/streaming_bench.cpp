// Figures of the packet streaming in process, without the monitor thread:
// maximum-rate throughput against the plain loop of plain_record_writer on
// the same file, PCR pacing accuracy into a FIFO read by a timestamping
// reader, and the peak memory of a paced stream. Prints the figures; asserts
// nothing. emulator_bench takes the same figures of the real binary.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "orv/logging/logsystem.h"
#include "orv/logging/stdout_logger.h"
#include "orv/testsupport/child_process.h"
#include "orv/testsupport/temp_directory.h"
#include "orv/tools/ts_generator.h"
#include "tspacket_streaming/max_rate_adapter.h"
#include "tspacket_streaming/packet_dispatcher.h"
#include "tspacket_streaming/pcr_rate_adapter.h"
#include "tspacket_streaming/pktio_record.h"
#include "tspacket_streaming/pktio_stream_in.h"

#include "arrival_fit.h"
#include "bench_files.h"
#include "monotonic_clock.h"
#include "record_reader.h"

namespace {

using Bench::fileSize;
using Bench::monotonicNs;

constexpr size_t RecordSize = Orv::Utils::PktioRecordSize;
constexpr uint32_t Tsiidx = 1;
// Every PID of the generated files has to be listed here: streamRecordsPerSecond() waits for a
// record of each packet, and pacing() pairs record n with packet n.
const std::vector<uint32_t> GeneratorPids = {0x0, 0x1000, 0x100, 0x101, 0x102};

// A field of /proc/self/status in KiB.
long statusKiB(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // rfind() with position 0 tests only the start of the line, and the colon rules out longer
        // field names. strtol() skips the blanks and stops at the unit: "VmRSS:   5120 kB" gives
        // 5120.
        if (line.rfind(field + ":", 0) == 0) {
            return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
        }
    }
    // Reached when the file cannot be read or has no such field; no real size is negative.
    return -1;
}

// Makes VmHWM start again from the current RSS.
void resetPeakRss()
{
    // The temporary stream is flushed and closed at the end of this statement, so the reset is
    // done before the function returns.
    std::ofstream("/proc/self/clear_refs") << "5";
}

void routeAll(Orv::Utils::PktioStreamIn& stream, const std::vector<uint32_t>& pids)
{
    for (const uint32_t pid : pids) {
        stream.routePid(pid);
    }
}

// Times the stream from its first route until the output file has its full size. The stream is
// declared after the dispatcher it uses, so it is destroyed first.
double streamRecordsPerSecond(const std::string& input, uint64_t packets, const std::string& output)
{
    Orv::Utils::PacketDispatcher dispatcher(output);
    Orv::Utils::PktioStreamIn stream(input, Tsiidx, std::make_unique<Orv::Utils::MaxRateAdapter>(), dispatcher);
    const uint64_t start = monotonicNs();
    routeAll(stream, GeneratorPids);
    const off_t expected = static_cast<off_t>(packets * RecordSize);
    // There is no deadline: the loop ends only once every packet has come out as a record. Polling
    // can add about 5 ms to the measured time.
    while (fileSize(output) < expected) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return static_cast<double>(packets) * 1e9 / static_cast<double>(monotonicNs() - start);
}

// The plain loop of plain_record_writer, the program beside this one, on the
// same file: one write() per record read. The program's start, about a
// millisecond, is timed too.
double plainWriteRecordsPerSecond(const std::string& input, uint64_t records, const std::string& output)
{
    // The link gives the path of the running binary, so the writer is found whatever the working
    // directory is.
    const std::string writer = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "plain_record_writer";
    const uint64_t start = monotonicNs();
    Orv::Testing::ChildProcess plain({writer, input, output, std::to_string(Tsiidx)});
    const std::optional<int> status = plain.waitForExit(std::chrono::seconds(60));
    const uint64_t elapsed = monotonicNs() - start;
    // Without a clean exit within 60 seconds there is nothing to compare with, so the whole bench
    // ends here.
    if (!status || Orv::Testing::exitCodeOf(*status) != 0) {
        std::fprintf(stderr, "plain_record_writer failed: %s\n", plain.standardError().c_str());
        std::exit(1);
    }
    return static_cast<double>(records) * 1e9 / static_cast<double>(elapsed);
}

void maxRate(const Orv::Testing::TempDirectory& dir)
{
    Orv::Tools::TsGenerator generator(Orv::Tools::TsGeneratorConfig{});
    const uint64_t packets = Orv::Tools::TsGenerator::packetsForSize(100 * 1000 * 1000);
    generator.writeFile(dir.file("max.ts"), packets);
    double bestStream = 0;
    double bestPlain = 0;
    // The two sides take turns on the same input and each keeps its best round, so a round slowed
    // by other load on the machine does not count.
    for (int round = 0; round < 3; ++round) {
        bestPlain = std::max(bestPlain, plainWriteRecordsPerSecond(dir.file("max.ts"), packets, dir.file("plain")));
        bestStream = std::max(bestStream, streamRecordsPerSecond(dir.file("max.ts"), packets, dir.file("out")));
    }
    std::printf("max rate: %llu records (100 MB file) into a regular file\n", static_cast<unsigned long long>(packets));
    std::printf("  stream      %10.0f records/s\n", bestStream);
    std::printf("  plain write %10.0f records/s\n", bestPlain);
    std::printf("  ratio       %10.3f\n", bestStream / bestPlain);
}

void pacing(const Orv::Testing::TempDirectory& dir, uint64_t bitRate, double seconds)
{
    Orv::Tools::TsGeneratorConfig config;
    config.bitRate = bitRate;
    Orv::Tools::TsGenerator generator(config);
    // A packet is 1504 bits, so 10 s at 4 Mbit/s come to about 26,600 packets.
    const uint64_t packets = Orv::Tools::TsGenerator::packetsForDuration(seconds, bitRate);
    const std::string input = dir.file("paced.ts");
    generator.writeFile(input, packets);
    Bench::RecordReader reader(dir.file("fifo"), packets);
    // The read end must be open before the dispatcher below opens the FIFO for writing, or that
    // open could wait.
    reader.start();
    long idleKiB = 0;
    long peakKiB = 0;
    {
        Orv::Utils::PacketDispatcher dispatcher(dir.file("fifo"));
        // Taken with the dispatcher in place but before the stream exists, so the difference
        // printed below leaves out what was resident already.
        idleKiB = statusKiB("VmRSS");
        // Without the reset the peak could still be that of writing the file or of an earlier
        // measurement.
        resetPeakRss();
        Orv::Utils::PktioStreamIn stream(input, Tsiidx, std::make_unique<Orv::Utils::PCRRateAdapter>(), dispatcher);
        routeAll(stream, GeneratorPids);
        // The result is not checked: after the default 30 seconds the run goes on with what came,
        // and the printed record count shows the shortfall.
        reader.waitForRecords(packets);
        peakKiB = statusKiB("VmHWM");
    }
    // Returns once the writer has closed the FIFO, so it has to follow the block whose end
    // destroys the stream and the dispatcher.
    reader.join();
    std::vector<double> arrivals;
    for (uint64_t index = 0; index < reader.recordCount(); ++index) {
        arrivals.push_back(static_cast<double>(reader.arrival(index)));
    }
    std::vector<double> pcrNs;
    for (uint64_t index = 0; index < arrivals.size(); ++index) {
        // The PCR ticks at 27 MHz, so 27 ticks are 1000 ns and 27,000,000 ticks are one second.
        // Index n is both packet and record, which holds only while no earlier record is missing.
        pcrNs.push_back(static_cast<double>(generator.pcrOfPacket(index)) * 1000.0 / 27.0);
    }
    const Bench::ArrivalFit fit = Bench::fitArrivals(pcrNs, arrivals);
    std::printf("PCR pacing: %.0f Mbit/s for %.0f s, %zu of %llu records through a FIFO\n",
                static_cast<double>(bitRate) / 1e6, seconds, arrivals.size(), static_cast<unsigned long long>(packets));
    // An error of 100 ppm adds up to 1 ms over 10 s.
    std::printf("  rate error  %+9.1f ppm\n", fit.ppm);
    std::printf("  deviation   p99 %.1f us, max %.1f us\n", fit.p99Ns / 1000, fit.maxNs / 1000);
    std::printf("  peak RSS    %ld KiB above idle %ld KiB\n", peakKiB - idleKiB, idleKiB);
}

// A file whose packets carry no PCR at all: the adapter never learns a rate.
void pcrModeWithoutPcr(const Orv::Testing::TempDirectory& dir)
{
    const std::string input = dir.file("nopcr.ts");
    {
        std::ofstream file(input, std::ios::binary);
        std::array<uint8_t, 188> packet{};
        packet.fill(0xFF);
        // The header bytes give the sync byte, PID 0x100 and payload without an adaptation field,
        // the only place a PCR could be.
        packet[0] = 0x47;
        packet[1] = 0x01;
        packet[2] = 0x00;
        packet[3] = 0x10;
        for (int written = 0; written < 200000; ++written) {
            file.write(reinterpret_cast<const char*>(packet.data()), packet.size());
        }
    }
    const std::string output = dir.file("nopcr.out");
    Orv::Utils::PacketDispatcher dispatcher(output);
    const long idleKiB = statusKiB("VmRSS");
    resetPeakRss();
    {
        Orv::Utils::PktioStreamIn stream(input, Tsiidx, std::make_unique<Orv::Utils::PCRRateAdapter>(), dispatcher);
        stream.routePid(0x100);
        // Waits without a deadline for all 200,000 records, 38,400,000 bytes at 192 each.
        while (fileSize(output) < static_cast<off_t>(200000 * RecordSize)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // The stream is gone by now, but VmHWM keeps the highest value since the reset.
    std::printf("PCR mode, file without PCR (200000 packets): peak RSS %ld KiB above idle\n",
                statusKiB("VmHWM") - idleKiB);
}

}  // namespace

int main(int argc, char** argv)
{
    // Line buffering shows each figure as it is taken, even into a pipe; it must be set before
    // anything is printed.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    Orv::Log::setLogsystem(std::make_unique<Orv::Log::StdoutLogger>(spdlog::level::info));
    const Orv::Testing::TempDirectory dir;
    // One word picks a single measurement: pacing, memory or maxrate. Without an argument all
    // three run; any other word runs none.
    const std::string only = argc > 1 ? argv[1] : "";
    if (only.empty() || only == "pacing") {
        pacing(dir, 4000000, 10);
        pacing(dir, 20000000, 5);
    }
    if (only.empty() || only == "memory") {
        pcrModeWithoutPcr(dir);
    }
    if (only.empty() || only == "maxrate") {
        maxRate(dir);
    }
    return 0;
}
