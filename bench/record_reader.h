#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "orv/testing/fifo_reader.h"
#include "orv/testing/record_assembler.h"
#include "orv/tools/pktio_record_check.h"

namespace Bench {

// The reader of a FIFO that stands in for the packet-I/O data device: drains
// it through an Orv::Testing::FifoReader until the writer closes it, takes the arrival
// time of every 192-byte record (monotonic clock, the time the read that
// completed it returned) and checks each record against the TS files that
// are expected, so that a figure is only taken of whole, unmixed records.
// It also notes, for every TSIIDX and PID, the first record's arrival and
// how many came.
class RecordReader {
public:
    static constexpr uint32_t RecordSize = Orv::Tools::PktioRecordCheck::RecordSize;
    static constexpr uint32_t PacketSize = Orv::Tools::PktioRecordCheck::PacketSize;

    // Makes the FIFO; at most maxRecords are timed and checked, any more are
    // bad ones. Throws std::system_error, or std::length_error when the
    // arrivals of maxRecords cannot be held in memory.
    RecordReader(const std::string& fifoPath, uint64_t maxRecords);
    // Stops reading at once, whether the data ended, no writer ever opened
    // the FIFO or the reader stalls.
    ~RecordReader();

    RecordReader(const RecordReader&) = delete;
    RecordReader& operator=(const RecordReader&) = delete;

    // The records of tsiidx must be every packet of the file, in file order.
    // Throws std::system_error when the file cannot be mapped.
    void expectFile(uint32_t tsiidx, const std::string& tsPath);

    // Before start(): stops reading once that many records are complete and
    // leaves the FIFO open, unread, until destroyed: a reader that hangs.
    void stallAfter(uint64_t records);

    // Opens the read end, so that a writer's open does not wait, and starts
    // draining, after the last expectFile; the data ends when a writer that
    // has opened the FIFO closes it again. Throws std::system_error.
    void start();
    // Waits for the end of the data: the writer has closed the FIFO.
    void join();

    // Records complete so far; the arrival of every one of them may be read.
    size_t recordCount() const { return m_RecordCount.load(std::memory_order_acquire); }
    bool waitForRecords(uint64_t count, std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;
    // Nanoseconds of the monotonic clock. Throws std::logic_error for a
    // record past maxRecords.
    uint64_t arrival(uint64_t record) const;

    // The arrival of the first record of the PID under tsiidx, once one came.
    std::optional<uint64_t> firstArrival(uint32_t tsiidx, uint32_t pid) const;
    uint64_t countOf(uint32_t tsiidx, uint32_t pid) const;

    // After a stall: waits until the writer can have no room left in the
    // FIFO's buffer, short of a page.
    bool waitUntilFull(std::chrono::milliseconds timeout) const;

    // After join(): every record expected and equal to its packet, every
    // expected file complete, no partial record left.
    bool allWhole() const;

private:
    struct Expectation {
        const uint8_t* packets;
        uint64_t packetCount;
        uint64_t next;
    };

    struct PidRecords {
        uint64_t firstArrival;
        uint64_t count;
    };

    bool take(const uint8_t* data, std::size_t size);
    void takeRecords(const uint8_t* records, size_t count, uint64_t now);
    void checkRecord(const uint8_t* record);
    void notePid(const uint8_t* record, uint64_t now);

    std::string m_Path;
    std::vector<uint64_t> m_Arrivals;      // sized once: the reader writes what the others read
    std::atomic<size_t> m_RecordCount{0};  // of m_Arrivals, so it counts what memory holds
    uint64_t m_StallAfter = UINT64_MAX;
    mutable std::mutex m_PidMutex;  // the reader writes, others read while it runs
    std::map<std::pair<uint32_t, uint32_t>, PidRecords> m_PidRecords;
    std::map<uint32_t, Expectation> m_Expectations;
    std::vector<std::pair<void*, size_t>> m_Mappings;
    uint64_t m_BadRecords = 0;
    Orv::Testing::RecordAssembler m_Records;
    std::unique_ptr<Orv::Testing::FifoReader> m_Reader;  // last: it calls take() until it dies
};

}  // namespace Bench
