#include "record_reader.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <system_error>

#include "orv/tools/test_support.h"

#include "monotonic_clock.h"

namespace Bench {

namespace {

constexpr size_t ReadSize = 1 << 20;
constexpr int PollTimeoutMs = 100;

[[noreturn]] void throwErrno(const std::string& what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

uint32_t tsiidxOf(const uint8_t* record)
{
    return uint32_t{record[0]} | uint32_t{record[1]} << 8 | uint32_t{record[2]} << 16 | uint32_t{record[3]} << 24;
}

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

RecordReader::RecordReader(const std::string& fifoPath, uint64_t maxRecords)
    : m_Path(fifoPath)
    , m_Arrivals(inMemory(maxRecords))
{
    ::unlink(fifoPath.c_str());
    if (::mkfifo(fifoPath.c_str(), 0600) != 0) {
        throwErrno("mkfifo " + fifoPath);
    }
    m_Fd = ::open(fifoPath.c_str(), O_RDONLY | O_NONBLOCK);
    if (m_Fd == -1) {
        throwErrno("open " + fifoPath);
    }
}

RecordReader::~RecordReader()
{
    m_Abandoned = true;  // neither a writer that never came nor a stall may hold the thread
    join();
    for (const auto& [address, size] : m_Mappings) {
        ::munmap(address, size);
    }
    ::close(m_Fd);
}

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
    m_Expectations[tsiidx] = Expectation{static_cast<const uint8_t*>(address), size / PacketSize, 0};
}

void RecordReader::stallAfter(uint64_t records)
{
    m_StallAfter = records;
}

void RecordReader::start()
{
    m_Thread = std::thread(&RecordReader::drain, this);
}

void RecordReader::join()
{
    if (m_Thread.joinable()) {
        m_Thread.join();
    }
}

bool RecordReader::waitForRecords(uint64_t count, std::chrono::milliseconds timeout) const
{
    return Orv::Tools::waitUntil([&] { return recordCount() >= count; }, timeout);
}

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

// The kernel fills a FIFO page by page and starts a new page for a record
// that does not fit the last one, so a full FIFO holds up to a page less
// than its capacity.
bool RecordReader::waitUntilFull(std::chrono::milliseconds timeout) const
{
    const int capacity = ::fcntl(m_Fd, F_GETPIPE_SZ);
    const int page = static_cast<int>(::sysconf(_SC_PAGESIZE));
    return Orv::Tools::waitUntil(
        [&] {
            int held = 0;
            return ::ioctl(m_Fd, FIONREAD, &held) == 0 && held > capacity - page;
        },
        timeout);
}

bool RecordReader::allWhole() const
{
    for (const auto& [tsiidx, expectation] : m_Expectations) {
        if (expectation.next != expectation.packetCount) {
            return false;
        }
    }
    return m_BadRecords == 0 && m_TrailingBytes == 0;
}

void RecordReader::drain()
{
    std::vector<uint8_t> buffer(ReadSize + RecordSize);
    size_t pending = 0;  // bytes of a record begun in an earlier read
    while (true) {
        // A FIFO that no writer has opened yet reads as ended; poll() waits
        // for data, or for the hang-up of a writer that has been there.
        pollfd ready{m_Fd, POLLIN, 0};
        if (::poll(&ready, 1, PollTimeoutMs) == 0) {
            if (m_Abandoned) {
                break;
            }
            continue;
        }
        const ssize_t got = ::read(m_Fd, buffer.data() + pending, ReadSize);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        pending += static_cast<size_t>(got);
        const size_t records = pending / RecordSize;
        takeRecords(buffer.data(), records, monotonicNs());
        pending -= records * RecordSize;
        std::memmove(buffer.data(), buffer.data() + records * RecordSize, pending);
        if (recordCount() >= m_StallAfter) {
            holdUnread();
            break;
        }
    }
    m_TrailingBytes = pending;
}

void RecordReader::takeRecords(const uint8_t* records, size_t count, uint64_t now)
{
    size_t taken = recordCount();
    const std::lock_guard<std::mutex> lock(m_PidMutex);
    for (const uint8_t* record = records; record != records + count * RecordSize; record += RecordSize) {
        notePid(record, now);
        if (taken == m_Arrivals.size()) {
            ++m_BadRecords;  // more than can have been sent
            continue;
        }
        checkRecord(record);
        m_Arrivals[taken++] = now;
    }
    m_RecordCount.store(taken, std::memory_order_release);
}

void RecordReader::notePid(const uint8_t* record, uint64_t now)
{
    PidRecords& seen = m_PidRecords.try_emplace({tsiidxOf(record), pidOf(record)}, PidRecords{now, 0}).first->second;
    ++seen.count;
}

void RecordReader::holdUnread() const
{
    while (!m_Abandoned) {
        std::this_thread::sleep_for(std::chrono::milliseconds(PollTimeoutMs));
    }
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
    ++expectation.next;
}

}  // namespace Bench
