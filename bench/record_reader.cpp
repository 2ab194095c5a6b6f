/*
 * Reads tarquel's records from a FIFO, stamps their arrivals and compares their packets with the
 * TS files they should come from. take() runs on the FifoReader's thread and passes whole records
 * to takeRecords(), which notes each by TSIIDX and PID, checks it and stores its time. Other
 * threads follow progress through the record count and the per-PID table, the latter under
 * m_PidMutex. Expected files are given before start(); allWhole() gives the verdict after join().
 */
#include "record_reader.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <system_error>

#include "orv/testsupport/wait_until.h"

#include "monotonic_clock.h"

namespace Bench {

namespace {

[[noreturn]] void throwErrno(const std::string& what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

uint32_t tsiidxOf(const uint8_t* record)
{
    return uint32_t{record[0]} | uint32_t{record[1]} << 8 | uint32_t{record[2]} << 16 | uint32_t{record[3]} << 24;
}

// The PID is 13 bits: the low five of the packet's second byte, then the whole third byte. Bytes
// 0x41 0x00 give 0x100, the flag bits above being masked off.
uint32_t pidOf(const uint8_t* record)
{
    const uint8_t* packet = record + (RecordReader::RecordSize - RecordReader::PacketSize);
    return (uint32_t{packet[1]} & 0x1F) << 8 | packet[2];
}

// The arrivals are held in memory, where a count or number of records is a
// size_t: one wider than that, as a 32-bit machine can be given, is refused
// rather than cut to its low bits.
size_t inMemory(uint64_t records)
{
    if (records > std::numeric_limits<size_t>::max()) {
        throw std::length_error(std::to_string(records) + " records do not fit in memory");
    }
    return static_cast<size_t>(records);
}

}  // namespace

// maxRecords fixes the size of the arrivals for good. With 0 no arrival is stored and the record
// count stays 0, yet firstArrival() and countOf() still work.
RecordReader::RecordReader(const std::string& fifoPath, uint64_t maxRecords)
    : m_Path(fifoPath)
    , m_Arrivals(inMemory(maxRecords))
{
    ::unlink(fifoPath.c_str());
    // mkfifo fails on a path that exists, hence the unlink before it.
    if (::mkfifo(fifoPath.c_str(), 0600) != 0) {
        throwErrno("mkfifo " + fifoPath);
    }
}

RecordReader::~RecordReader()
{
    m_Reader.reset();  // before the files it compares with are unmapped
    for (const auto& [address, size] : m_Mappings) {
        ::munmap(address, size);
    }
}

// Call before start(): the reading thread looks up the expectations without a lock here. An empty
// file throws, as mmap refuses a length of zero.
void RecordReader::expectFile(uint32_t tsiidx, const std::string& tsPath)
{
    const int fd = ::open(tsPath.c_str(), O_RDONLY);
    struct stat info {};
    if (fd == -1 || ::fstat(fd, &info) != 0) {
        throwErrno("open " + tsPath);
    }
    const auto size = static_cast<size_t>(info.st_size);
    void* address = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (address == MAP_FAILED) {
        throwErrno("mmap " + tsPath);
    }
    m_Mappings.emplace_back(address, size);
    // Only whole packets are expected: a file of 1000 bytes counts as 5, and its last 60 bytes are
    // ignored.
    m_Expectations[tsiidx] = Expectation{static_cast<const uint8_t*>(address), size / PacketSize, 0};
}

// The limit is tested after each read, not each record, so the reader can stop somewhat past it.
// The count never exceeds maxRecords, so a higher limit causes no stall.
void RecordReader::stallAfter(uint64_t records)
{
    m_StallAfter = records;
}

// Creates m_Reader, which join() and waitUntilFull() need.
void RecordReader::start()
{
    m_Reader = std::make_unique<Orv::Testing::FifoReader>(
        m_Path, [this](const uint8_t* data, std::size_t size) { return take(data, size); });
}

void RecordReader::join()
{
    // A run that outlasts this has hung; the figures then show it.
    m_Reader->drain(std::chrono::minutes(10));
}

bool RecordReader::waitForRecords(uint64_t count, std::chrono::milliseconds timeout) const
{
    return Orv::Testing::waitUntil([&] { return recordCount() >= count; }, timeout);
}

// Only an index beyond maxRecords throws; whether the record has come is for the caller to check
// first, as with waitForRecords().
uint64_t RecordReader::arrival(uint64_t record) const
{
    return m_Arrivals.at(inMemory(record));
}

std::optional<uint64_t> RecordReader::firstArrival(uint32_t tsiidx, uint32_t pid) const
{
    const std::lock_guard<std::mutex> lock(m_PidMutex);
    const auto found = m_PidRecords.find({tsiidx, pid});
    if (found == m_PidRecords.end()) {
        return std::nullopt;
    }
    return found->second.firstArrival;
}

uint64_t RecordReader::countOf(uint32_t tsiidx, uint32_t pid) const
{
    const std::lock_guard<std::mutex> lock(m_PidMutex);
    const auto found = m_PidRecords.find({tsiidx, pid});
    return found == m_PidRecords.end() ? 0 : found->second.count;
}

bool RecordReader::waitUntilFull(std::chrono::milliseconds timeout) const
{
    return Orv::Testing::waitUntil([&] { return m_Reader->full(); }, timeout);
}

bool RecordReader::allWhole() const
{
    for (const auto& [tsiidx, expectation] : m_Expectations) {
        if (expectation.next != expectation.packetCount) {
            return false;
        }
    }
    return m_BadRecords == 0 && m_Records.pendingBytes() == 0;
}

// Runs on the FifoReader's thread; false once the stall is due, which stops
// the reading and leaves the FIFO open, unread, until the reader goes.
bool RecordReader::take(const uint8_t* data, std::size_t size)
{
    // One time for the whole read, taken before any work on it: records that arrive together share
    // their arrival.
    const uint64_t now = monotonicNs();
    m_Records.add(data, size, [&](const uint8_t* records, std::size_t count) { takeRecords(records, count, now); });
    return recordCount() < m_StallAfter;
}

void RecordReader::takeRecords(const uint8_t* records, size_t count, uint64_t now)
{
    size_t taken = recordCount();
    const std::lock_guard<std::mutex> lock(m_PidMutex);
    for (const uint8_t* record = records; record != records + count * RecordSize; record += RecordSize) {
        // Noted before the capacity check, so that records beyond maxRecords still count for their
        // PID.
        notePid(record, now);
        if (taken == m_Arrivals.size()) {
            ++m_BadRecords;  // more than can have been sent
            continue;
        }
        checkRecord(record);
        m_Arrivals[taken++] = now;
    }
    // Stored last, with release order, so that the arrivals below the new count are written before
    // it is published.
    m_RecordCount.store(taken, std::memory_order_release);
}

void RecordReader::notePid(const uint8_t* record, uint64_t now)
{
    // try_emplace leaves an existing entry alone, so the first arrival stays and only the count
    // grows.
    PidRecords& seen = m_PidRecords.try_emplace({tsiidxOf(record), pidOf(record)}, PidRecords{now, 0}).first->second;
    ++seen.count;
}

void RecordReader::checkRecord(const uint8_t* record)
{
    if (m_Expectations.empty()) {
        return;
    }
    const auto found = m_Expectations.find(tsiidxOf(record));
    if (found == m_Expectations.end() || found->second.next == found->second.packetCount) {
        ++m_BadRecords;
        return;
    }
    Expectation& expectation = found->second;
    if (std::memcmp(record + (RecordSize - PacketSize), expectation.packets + expectation.next * PacketSize,
                    PacketSize) != 0) {
        ++m_BadRecords;
    }
    // Advances after a mismatch too, so one damaged packet counts once; a lost packet shifts the
    // comparison for those after it and leaves next short of packetCount.
    ++expectation.next;
}

}  // namespace Bench
