// Figures of the packet streaming: maximum-rate throughput against a plain
// write() loop, PCR pacing accuracy into a FIFO read by a timestamping
// reader, and the peak memory of a paced stream. Prints the figures; asserts
// nothing.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "orv/logging/logsystem.h"
#include "orv/logging/stdout_logger.h"
#include "orv/tools/temp_directory.h"
#include "orv/tools/ts_generator.h"
#include "tspacket_streaming/max_rate_adapter.h"
#include "tspacket_streaming/packet_dispatcher.h"
#include "tspacket_streaming/pcr_rate_adapter.h"
#include "tspacket_streaming/pktio_stream_in.h"

namespace {

constexpr size_t RecordSize = 192;
constexpr uint32_t Tsiidx = 1;
const std::vector<uint32_t> GeneratorPids = {0x0, 0x1000, 0x100, 0x101, 0x102};

uint64_t monotonicNs()
{
    timespec time{};
    clock_gettime(CLOCK_MONOTONIC, &time);
    return static_cast<uint64_t>(time.tv_sec) * 1000000000 + static_cast<uint64_t>(time.tv_nsec);
}

// A field of /proc/self/status in KiB.
long statusKiB(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0) {
            return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
        }
    }
    return -1;
}

// Makes VmHWM start again from the current RSS.
void resetPeakRss()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

void routeAll(Orv::Utils::PktioStreamIn& stream, const std::vector<uint32_t>& pids)
{
    for (const uint32_t pid : pids) {
        stream.routePid(pid);
    }
}

off_t fileSize(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_size : -1;
}

double streamRecordsPerSecond(const std::string& input, uint64_t packets, const std::string& output)
{
    Orv::Utils::PacketDispatcher dispatcher(output);
    Orv::Utils::PktioStreamIn stream(input, Tsiidx, std::make_unique<Orv::Utils::MaxRateAdapter>(), dispatcher);
    const uint64_t start = monotonicNs();
    routeAll(stream, GeneratorPids);
    const off_t expected = static_cast<off_t>(packets * RecordSize);
    while (fileSize(output) < expected) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return static_cast<double>(packets) * 1e9 / static_cast<double>(monotonicNs() - start);
}

double plainWriteRecordsPerSecond(uint64_t records, const std::string& output)
{
    const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::array<uint8_t, RecordSize> record{};
    record[4] = 0x47;
    const uint64_t start = monotonicNs();
    for (uint64_t written = 0; written < records; ++written) {
        if (::write(fd, record.data(), record.size()) != static_cast<ssize_t>(record.size())) {
            std::perror("write");
            std::exit(1);
        }
    }
    const uint64_t elapsed = monotonicNs() - start;
    ::close(fd);
    return static_cast<double>(records) * 1e9 / static_cast<double>(elapsed);
}

void maxRate(const Orv::Tools::TempDirectory& dir)
{
    Orv::Tools::TsGenerator generator(Orv::Tools::TsGeneratorConfig{});
    const uint64_t packets = Orv::Tools::TsGenerator::packetsForSize(100 * 1000 * 1000);
    generator.writeFile(dir.file("max.ts"), packets);
    double bestStream = 0;
    double bestPlain = 0;
    for (int round = 0; round < 3; ++round) {
        bestPlain = std::max(bestPlain, plainWriteRecordsPerSecond(packets, dir.file("plain")));
        bestStream = std::max(bestStream, streamRecordsPerSecond(dir.file("max.ts"), packets, dir.file("out")));
    }
    std::printf("max rate: %llu records (100 MB file) into a regular file\n", static_cast<unsigned long long>(packets));
    std::printf("  stream      %10.0f records/s\n", bestStream);
    std::printf("  plain write %10.0f records/s\n", bestPlain);
    std::printf("  ratio       %10.3f\n", bestStream / bestPlain);
}

struct Fit {
    double ppm;
    double p99Us;
    double maxUs;
};

// Least-squares line of arrival time over PCR time; the slope's distance
// from 1 is the long-run rate error.
Fit fitArrivals(const std::vector<double>& pcrNs, const std::vector<double>& arrivalNs)
{
    const size_t n = pcrNs.size();
    double meanX = 0;
    double meanY = 0;
    for (size_t i = 0; i < n; ++i) {
        meanX += pcrNs[i];
        meanY += arrivalNs[i];
    }
    meanX /= static_cast<double>(n);
    meanY /= static_cast<double>(n);
    double sxy = 0;
    double sxx = 0;
    for (size_t i = 0; i < n; ++i) {
        sxy += (pcrNs[i] - meanX) * (arrivalNs[i] - meanY);
        sxx += (pcrNs[i] - meanX) * (pcrNs[i] - meanX);
    }
    const double slope = sxy / sxx;
    std::vector<double> deviations;
    for (size_t i = 0; i < n; ++i) {
        deviations.push_back(std::fabs(arrivalNs[i] - (meanY + slope * (pcrNs[i] - meanX))));
    }
    std::sort(deviations.begin(), deviations.end());
    return Fit{(slope - 1.0) * 1e6, deviations[n * 99 / 100] / 1000.0, deviations.back() / 1000.0};
}

void pacing(const Orv::Tools::TempDirectory& dir, uint64_t bitRate, double seconds)
{
    Orv::Tools::TsGeneratorConfig config;
    config.bitRate = bitRate;
    Orv::Tools::TsGenerator generator(config);
    const uint64_t packets = Orv::Tools::TsGenerator::packetsForDuration(seconds, bitRate);
    const std::string input = dir.file("paced.ts");
    generator.writeFile(input, packets);
    const std::string fifo = dir.file("fifo");
    ::unlink(fifo.c_str());
    ::mkfifo(fifo.c_str(), 0600);

    std::vector<double> arrivals;
    arrivals.reserve(packets);
    std::thread reader([&] {
        const int fd = ::open(fifo.c_str(), O_RDONLY);
        std::vector<uint8_t> buffer(64 * RecordSize);
        size_t pending = 0;
        while (arrivals.size() < packets) {
            const ssize_t got = ::read(fd, buffer.data() + pending, buffer.size() - pending);
            if (got <= 0) {
                break;
            }
            const double now = static_cast<double>(monotonicNs());
            pending += static_cast<size_t>(got);
            for (; pending >= RecordSize; pending -= RecordSize) {
                arrivals.push_back(now);
            }
            std::copy(buffer.begin() + static_cast<std::ptrdiff_t>(got - static_cast<ssize_t>(pending)),
                      buffer.begin() + static_cast<std::ptrdiff_t>(got), buffer.begin());
        }
        ::close(fd);
    });
    long idleKiB = 0;
    long peakKiB = 0;
    {
        Orv::Utils::PacketDispatcher dispatcher(fifo);
        idleKiB = statusKiB("VmRSS");
        resetPeakRss();
        Orv::Utils::PktioStreamIn stream(input, Tsiidx, std::make_unique<Orv::Utils::PCRRateAdapter>(), dispatcher);
        routeAll(stream, GeneratorPids);
        reader.join();
        peakKiB = statusKiB("VmHWM");
    }
    std::vector<double> pcrNs;
    for (uint64_t index = 0; index < arrivals.size(); ++index) {
        pcrNs.push_back(static_cast<double>(generator.pcrOfPacket(index)) * 1000.0 / 27.0);
    }
    const Fit fit = fitArrivals(pcrNs, arrivals);
    std::printf("PCR pacing: %.0f Mbit/s for %.0f s, %zu of %llu records through a FIFO\n",
                static_cast<double>(bitRate) / 1e6, seconds, arrivals.size(),
                static_cast<unsigned long long>(packets));
    std::printf("  rate error  %+9.1f ppm\n", fit.ppm);
    std::printf("  deviation   p99 %.1f us, max %.1f us\n", fit.p99Us, fit.maxUs);
    std::printf("  peak RSS    %ld KiB above idle %ld KiB\n", peakKiB - idleKiB, idleKiB);
}

// A file whose packets carry no PCR at all: the adapter never learns a rate.
void pcrModeWithoutPcr(const Orv::Tools::TempDirectory& dir)
{
    const std::string input = dir.file("nopcr.ts");
    {
        std::ofstream file(input, std::ios::binary);
        std::array<uint8_t, 188> packet{};
        packet.fill(0xFF);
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
        while (fileSize(output) < static_cast<off_t>(200000 * RecordSize)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    std::printf("PCR mode, file without PCR (200000 packets): peak RSS %ld KiB above idle\n",
                statusKiB("VmHWM") - idleKiB);
}

}  // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    Orv::Log::setLogsystem(std::make_unique<Orv::Log::StdoutLogger>(spdlog::level::info));
    const Orv::Tools::TempDirectory dir;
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
