#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace Bench {

// Records per second over records, from the first one's time to the last's.
double recordsPerSecond(uint64_t records, uint64_t firstNs, uint64_t lastNs);

// Records per second into a regular file, from the first record seen to the
// last, watched the same way whoever writes; begin starts the writer. The
// file is removed afterwards, so that every round writes a new one. Throws
// std::runtime_error when the records do not all come within two minutes.
double regularFileRate(const std::string& path, uint64_t records, const std::function<void()>& begin);

// The baseline of the throughput figures: plain_record_writer (program)
// writes every packet of ts, as a record of tsiidx, into output, one write()
// each, and is waited for. Throws std::runtime_error when it fails.
void runPlainWriter(const std::string& program, const std::string& ts, const std::string& output, uint32_t tsiidx);

// The same into a regular file, timed by regularFileRate.
double plainFileRate(const std::string& program, const std::string& ts, const std::string& output, uint64_t records,
                     uint32_t tsiidx);

}  // namespace Bench
