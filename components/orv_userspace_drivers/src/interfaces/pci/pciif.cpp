/*
 * Opens a device file and maps a range of it into user space, owning descriptor and mapping until
 * close() or destruction. A descriptor of -1 and a null base mark the closed and unmapped states,
 * and open(), map() and close() test them so that repeated calls do no harm. Each new mapping is
 * offered to MappingRegistry with a finished text that describes a bus error in it. Failures to
 * open or map throw PciError.
 */
#include "orv/userspace_drivers/interfaces/pci/pciif.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <sstream>

#include "orv/pci/pci_error.h"
#include "orv/userspace_drivers/interfaces/mapping_registry.h"

namespace Orv::Pci {

namespace {

std::string openFailureText(const std::string& path, int error)
{
    std::ostringstream text;
    text << "Could not open device at path: " << path << ". "
         << "Error: \"" << std::strerror(error) << "\"";
    return text.str();
}

std::string mapFailureText(int32_t size, int32_t offset, const std::string& path)
{
    std::ostringstream text;
    text << "Failed mmap of " << size << " bytes (offset: " << offset << ") from device: " << path << ". ";
    return text.str();
}

// What the handler of SIGBUS says when an access to the mapping fails.
std::string busErrorText(const std::string& path, int32_t size, int32_t offset)
{
    std::ostringstream text;
    text << "Bus error on the memory mapped from device: " << path << " (" << size << " bytes at offset " << offset
         << "); the device, or the file standing in for it, no longer backs the mapping.";
    return text.str();
}

std::string accessFailureText(const std::string& path, const char* state)
{
    return "Cannot access device memory. Device " + path + state;
}

}  // namespace

PciIf::PciIf(const std::string& devicePath, int32_t mapSize, int32_t mapOffset)
    : m_DevicePath(devicePath)
    , m_MapSize(mapSize)
    , m_MapOffset(mapOffset)
{
    // Stands before the guard because a failed open() leaves no descriptor to release.
    open();
    // A throwing constructor runs no destructor: without this the descriptor
    // of a failed map() would leak.
    std::unique_ptr<PciIf, void (*)(PciIf*)> closeOnThrow(this, [](PciIf* self) { self->close(); });
    // Size 0 asks for the descriptor alone; checkDevice() then refuses memory access.
    if (m_MapSize != 0) {
        map();
    }
    closeOnThrow.release();  // built: the destructor owns cleanup now
}

PciIf::~PciIf()
{
    close();
}

void PciIf::open()
{
    if (isOpen()) {
        return;
    }
    m_Fd = ::open(m_DevicePath.c_str(), O_RDWR);
    if (m_Fd == -1) {
        const int error = errno;  // formatting may overwrite errno
        throw PciError(openFailureText(m_DevicePath, error), __FILE__, __LINE__);
    }
}

void PciIf::map()
{
    // A second mmap would overwrite the base address of the first, which could then never be
    // unmapped.
    if (m_Fd < 0 || isMapped()) {
        return;
    }
    // mmap can succeed beyond the end of a regular file, and the error would come only as SIGBUS
    // on access, so a short file is refused here.
    if (isShortRegularFile()) {
        throw PciError(mapFailureText(m_MapSize, m_MapOffset, m_DevicePath), __FILE__, __LINE__);
    }
    void* base = ::mmap(nullptr, static_cast<size_t>(m_MapSize), PROT_READ | PROT_WRITE, MAP_SHARED, m_Fd,
                        static_cast<off_t>(m_MapOffset));
    if (base == nullptr || base == MAP_FAILED) {
        // MAP_FAILED is not null; if it were stored, isMapped() would report a mapping.
        m_MappedBase = nullptr;
        throw PciError(mapFailureText(m_MapSize, m_MapOffset, m_DevicePath), __FILE__, __LINE__);
    }
    m_MappedBase = static_cast<uint8_t*>(base);
    // The text is built now because a signal handler must not allocate or use streams. With all
    // slots taken add() returns -1; the mapping still works, and remove() ignores that value.
    m_MappingSlot = Orv::Drivers::MappingRegistry::instance().add(base, static_cast<size_t>(m_MapSize),
                                                                  busErrorText(m_DevicePath, m_MapSize, m_MapOffset));
}

void PciIf::close()
{
    if (isMapped()) {
        // Withdrawn before the unmapping: the address range may be reused at once, and a fault
        // there would be blamed on this device.
        Orv::Drivers::MappingRegistry::instance().remove(m_MappingSlot);
        m_MappingSlot = -1;
        ::munmap(m_MappedBase, static_cast<size_t>(m_MapSize));
        m_MappedBase = nullptr;
    }
    if (isOpen()) {
        ::close(m_Fd);
        m_Fd = -1;
    }
}

bool PciIf::isOpen() const
{
    return m_Fd != -1;
}

bool PciIf::isMapped() const
{
    return m_MappedBase != nullptr;
}

int32_t PciIf::getMappedSize() const
{
    return isMapped() ? m_MapSize : 0;
}

PciIf::MemSegment PciIf::getMemSegment()
{
    // The size is the configured one even when nothing is mapped, and the base is then null, so
    // checkDevice() must pass before the base is used. A negative size becomes 0, as -1 would
    // otherwise turn into 4294967295.
    return MemSegment{m_MapSize < 0 ? 0U : static_cast<uint32_t>(m_MapSize), m_MappedBase};
}

void PciIf::checkDevice()
{
    // Tested first because a closed device has no mapping either and would get the less exact
    // message.
    if (!isOpen()) {
        throw PciError(accessFailureText(m_DevicePath, " is not open."), __FILE__, __LINE__);
    }
    if (!isMapped()) {
        throw PciError(accessFailureText(m_DevicePath, " has no memory mapped into user space."), __FILE__, __LINE__);
    }
}

bool PciIf::isShortRegularFile() const
{
    // Character devices report no useful size and are left to mmap itself.
    struct stat status {};
    // A failing fstat also answers false, which leaves the verdict to mmap.
    if (::fstat(m_Fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        return false;
    }
    // Added in 64 bits because offset and size together can exceed int32_t. Mapping 4096 bytes at
    // offset 4096 needs a file of at least 8192 bytes.
    return status.st_size < int64_t{m_MapOffset} + int64_t{m_MapSize};
}

}  // namespace Orv::Pci
