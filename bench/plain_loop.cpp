/*
 * Measures how fast a separate writer process gets records into a file by polling the file's size,
 * so the writer itself reports nothing. regularFileRate starts the writer through its callback,
 * notes when the first bytes and then the expected size are seen, and passes both times to
 * recordsPerSecond. plainFileRate supplies the plain writer as that callback and checks its exit
 * afterwards; runPlainWriter does the same without the timing.
 */
#include "plain_loop.h"

#include <unistd.h>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "orv/testsupport/child_process.h"
#include "orv/testsupport/wait_until.h"

#include "bench_files.h"
#include "monotonic_clock.h"
#include "record_reader.h"

namespace Bench {

namespace {

constexpr auto Deadline = std::chrono::seconds(120);

std::unique_ptr<Orv::Testing::ChildProcess> startPlainWriter(const std::string& program, const std::string& ts,
                                                             const std::string& output, uint32_t tsiidx)
{
    return std::make_unique<Orv::Testing::ChildProcess>(
        std::vector<std::string>{program, ts, output, std::to_string(tsiidx)});
}

void finish(Orv::Testing::ChildProcess& writer)
{
    const std::optional<int> status = writer.waitForExit(Deadline);
    if (!status || Orv::Testing::exitCodeOf(*status) != 0) {
        throw std::runtime_error("plain_record_writer failed: " + writer.standardError());
    }
}

}  // namespace

// The time from the first record to the last spans records - 1 intervals: 1001 records over one
// second give 1000. Needs at least one record and lastNs above firstNs.
double recordsPerSecond(uint64_t records, uint64_t firstNs, uint64_t lastNs)
{
    return static_cast<double>(records - 1) * 1e9 / static_cast<double>(lastNs - firstNs);
}

double regularFileRate(const std::string& path, uint64_t records, const std::function<void()>& begin)
{
    begin();
    const auto expected = static_cast<off_t>(records * RecordReader::RecordSize);
    uint64_t first = 0;
    const bool complete = Orv::Testing::waitUntil(
        [&] {
            const off_t size = fileSize(path);
            if (first == 0 && size > 0) {
                first = monotonicNs();
            }
            return size >= expected;
        },
        Deadline);
    const uint64_t last = monotonicNs();
    ::unlink(path.c_str());
    if (!complete) {
        throw std::runtime_error("the records never all reached " + path);
    }
    return recordsPerSecond(records, first, last);
}

void runPlainWriter(const std::string& program, const std::string& ts, const std::string& output, uint32_t tsiidx)
{
    finish(*startPlainWriter(program, ts, output, tsiidx));
}

double plainFileRate(const std::string& program, const std::string& ts, const std::string& output, uint64_t records,
                     uint32_t tsiidx)
{
    // Held outside the callback so that the process outlives begin() and can still be waited for;
    // its exit is checked after the timing and adds nothing to the rate.
    std::unique_ptr<Orv::Testing::ChildProcess> writer;
    const double rate =
        regularFileRate(output, records, [&] { writer = startPlainWriter(program, ts, output, tsiidx); });
    finish(*writer);
    return rate;
}

}  // namespace Bench
