/*
 * Maps a device file shared and reads or changes it as single 32-bit words, with table entries
 * built on top. Entry writers check the index, serialize the entry and hand its words to
 * writeEntryWords, which picks the store order. Every access to the mapping goes through peek or
 * poke and so through the bounds check in wordAt.
 */
#include "orv/userspace_drivers/testsupport/fpga_memory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "orv/userspace_drivers/drivers/vek/ts/diag/pidlut_diag.h"
#include "orv/userspace_drivers/drivers/vek/ts/register_map.h"

namespace Orv::Testing {

namespace {

namespace Vek = Orv::Drivers::Vek;
using Vek::IpInEntry;
using Vek::PidLutEntry;

// Both watched tables keep ENABLED or the route bits in word 1 of an entry.
constexpr uint32_t EnablingWord = 1;

// Needed besides the check in wordAt: an index past its table can still be a word inside the file
// and would overwrite something else.
void checkEntryIndex(uint32_t index, uint32_t entryCount)
{
    if (index >= entryCount) {
        throw std::out_of_range("entry " + std::to_string(index) + " lies outside its table of " +
                                std::to_string(entryCount));
    }
}

uint32_t bankFirstWord(uint32_t bank)
{
    if (bank > 1) {
        throw std::invalid_argument("the PID lookup table has banks 0 and 1, not " + std::to_string(bank));
    }
    return bank == 0 ? Vek::PidLutBank0FirstWord : Vek::PidLutBank1FirstWord;
}

bool endsWithin(uint32_t firstWord, uint32_t entryCount, uint32_t wordCount)
{
    // Summed in 64 bits so that a large first word cannot wrap and seem to fit. The IP input table
    // ends at word 0xA00, so a 0x2000-byte file with 0x800 words is too short.
    return uint64_t{firstWord} + uint64_t{entryCount} * 2 <= wordCount;
}

}  // namespace

FpgaMemory::FpgaMemory(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDWR);
    if (fd == -1) {
        throw std::system_error(errno, std::generic_category(), "open " + path);
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        // Saved because close may overwrite errno.
        const int error = errno;
        ::close(fd);
        throw std::system_error(error, std::generic_category(), "fstat " + path);
    }
    const auto byteSize = static_cast<size_t>(status.st_size);
    // The mapping keeps the file reachable; the descriptor is not needed after.
    void* base = byteSize == 0 ? nullptr : ::mmap(nullptr, byteSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    // Means something only if mmap failed; it is taken here because close comes before the check.
    const int error = errno;
    ::close(fd);
    if (base == MAP_FAILED) {
        throw std::system_error(error, std::generic_category(), "mmap " + path);
    }
    // Null for an empty file, which mmap would refuse to map. The word count of 0 then keeps the
    // pointer from being used.
    m_Words = static_cast<uint32_t*>(base);
    m_ByteSize = byteSize;
    // Rounds down, so bytes after the last whole word cannot be reached: 10 bytes give 2 words.
    m_WordCount = static_cast<uint32_t>(byteSize / sizeof(uint32_t));
}

FpgaMemory::~FpgaMemory()
{
    if (m_Words != nullptr) {
        ::munmap(m_Words, m_ByteSize);
    }
}

uint32_t FpgaMemory::wordCount() const
{
    return m_WordCount;
}

uint32_t FpgaMemory::peek(uint32_t word) const
{
    // Pairs with the release store in poke: whoever sees an enabling word also sees the fields
    // stored before it.
    return __atomic_load_n(wordAt(word), __ATOMIC_ACQUIRE);
}

void FpgaMemory::poke(uint32_t word, uint32_t value)
{
    __atomic_store_n(wordAt(word), value, __ATOMIC_RELEASE);
}

void FpgaMemory::clearTables()
{
    if (endsWithin(Vek::IpLutFirstWord, Vek::IpLutEntryCount, m_WordCount)) {
        for (uint32_t index = 0; index < Vek::IpLutEntryCount; ++index) {
            writeIpLutEntry(index, IpInEntry());
        }
    }
    // Testing bank 1 alone is enough as long as bank 0 lies below it.
    if (endsWithin(Vek::PidLutBank1FirstWord, Vek::PidLutEntryCount, m_WordCount)) {
        for (uint32_t index = 0; index < Vek::PidLutEntryCount; ++index) {
            writePidLutEntry(0, index, PidLutEntry());
            writePidLutEntry(1, index, PidLutEntry());
        }
    }
}

void FpgaMemory::writeIpLutEntry(uint32_t index, IpInEntry entry)
{
    checkEntryIndex(index, Vek::IpLutEntryCount);
    // The entry was passed by value, so serializing changes this copy and not the caller's object.
    entry.serialize();
    writeEntryWords(Vek::IpLutFirstWord + Vek::IpLutWordsPerEntry * index, entry.getSerializedData(),
                    entry.isEnabled());
}

void FpgaMemory::writePidLutEntry(uint32_t index, PidLutEntry entry)
{
    writePidLutEntry(currentPidLutBank(), index, std::move(entry));
}

void FpgaMemory::writePidLutEntry(uint32_t bank, uint32_t index, PidLutEntry entry)
{
    const uint32_t firstWord = bankFirstWord(bank);
    checkEntryIndex(index, Vek::PidLutEntryCount);
    entry.serialize();
    // Either route alone puts the entry in use.
    writeEntryWords(firstWord + Vek::PidLutWordsPerEntry * index, entry.getSerializedData(),
                    entry.getCpuRoute() || entry.getOutRoute());
}

void FpgaMemory::selectPidLutBank(uint32_t bank)
{
    bankFirstWord(bank);  // refuses a bank that does not exist
    // Bit 0 is cleared before the bank is put in, otherwise bank 0 could not be selected again
    // after bank 1.
    const uint32_t select = peek(Vek::PidLutBankSelectWord) & ~Vek::ControlBit;
    poke(Vek::PidLutBankSelectWord, select | bank);
}

uint32_t FpgaMemory::currentPidLutBank() const
{
    return peek(Vek::PidLutBankSelectWord) & Vek::ControlBit;
}

// The loop skips the enabling word, which is stored before or after it depending on inUse. The
// words must therefore number at least two.
void FpgaMemory::writeEntryWords(uint32_t firstWord, const std::vector<uint32_t>& words, bool inUse)
{
    if (!inUse) {
        poke(firstWord + EnablingWord, words[EnablingWord]);
    }
    for (uint32_t k = 0; k < words.size(); ++k) {
        if (k != EnablingWord) {
            poke(firstWord + k, words[k]);
        }
    }
    if (inUse) {
        poke(firstWord + EnablingWord, words[EnablingWord]);
    }
}

uint32_t* FpgaMemory::wordAt(uint32_t word) const
{
    if (word >= m_WordCount) {
        throw std::out_of_range("word " + std::to_string(word) + " lies outside the device file");
    }
    return m_Words + word;
}

}  // namespace Orv::Testing
