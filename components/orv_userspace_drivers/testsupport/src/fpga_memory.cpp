#include "orv/userspace_drivers/testsupport/fpga_memory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>

namespace Orv::Drivers::TestSupport {

FpgaMemory::FpgaMemory(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDWR);
    if (fd == -1) {
        throw std::system_error(errno, std::generic_category(), "open " + path);
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        const int error = errno;
        ::close(fd);
        throw std::system_error(error, std::generic_category(), "fstat " + path);
    }
    const auto byteSize = static_cast<size_t>(status.st_size);
    // The mapping keeps the file reachable; the descriptor is not needed after.
    void* base = byteSize == 0 ? nullptr : ::mmap(nullptr, byteSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    const int error = errno;
    ::close(fd);
    if (base == MAP_FAILED) {
        throw std::system_error(error, std::generic_category(), "mmap " + path);
    }
    m_Words = static_cast<uint32_t*>(base);
    m_ByteSize = byteSize;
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
    return __atomic_load_n(wordAt(word), __ATOMIC_ACQUIRE);
}

void FpgaMemory::poke(uint32_t word, uint32_t value)
{
    __atomic_store_n(wordAt(word), value, __ATOMIC_RELEASE);
}

uint32_t* FpgaMemory::wordAt(uint32_t word) const
{
    if (word >= m_WordCount) {
        throw std::out_of_range("word " + std::to_string(word) + " lies outside the device file");
    }
    return m_Words + word;
}

}  // namespace Orv::Drivers::TestSupport
