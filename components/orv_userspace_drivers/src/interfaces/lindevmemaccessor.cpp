/*
 * Reads and writes device memory in elements of 8, 16 or 32 bits, singly or in blocks. The read
 * and write overloads all go through checkedElements(), which takes the segment from
 * getMemSegment(), has checkAccess() test the request and only then forms a pointer. A refused
 * request therefore throws before an element is touched. Positions count elements of the chosen
 * width, not bytes.
 */
#include "orv/userspace_drivers/interfaces/lindevmemaccessor.h"

#include <sstream>

#include "orv/drivers/driver_errors.h"

namespace Orv::Drivers {

namespace {

// Element size of an access type; 0 for a value outside the enumeration.
uint64_t elementSize(LinDevMemAccessor::AccessType type)
{
    // Without a default label a compiler can warn when a new access type is not handled here.
    switch (type) {
    case LinDevMemAccessor::AccessType::R32:
    case LinDevMemAccessor::AccessType::W32:
        return 4;
    case LinDevMemAccessor::AccessType::R16:
    case LinDevMemAccessor::AccessType::W16:
        return 2;
    case LinDevMemAccessor::AccessType::R8:
    case LinDevMemAccessor::AccessType::W8:
        return 1;
    }
    return 0;
}

std::string boundaryText(uint64_t byteOffset, uint64_t byteSize)
{
    std::ostringstream text;
    text << "Cannot access device memory. Byte offset " << byteOffset << " and byte size " << byteSize
         << " crosses memory segment boundary";
    return text.str();
}

std::string alignmentText(uint64_t byteOffset, uint64_t byteSize, LinDevMemAccessor::AccessType type)
{
    std::ostringstream text;
    text << "Cannot access device memory. Byte offset " << byteOffset << ", byte size " << byteSize
         << " and memory access type \"" << LinDevMemAccessor::accessTypeToString(type)
         << "\" causes invalid allignment.";
    return text.str();
}

}  // namespace

// Nothing to test at this level; checkAccess() calls it ahead of the boundary and alignment tests.
void LinDevMemAccessor::checkDevice()
{
}

void LinDevMemAccessor::checkAccess(uint32_t segmentByteSize, uint64_t byteOffset, uint64_t byteSize, AccessType type)
{
    // Comes first so that trouble with the device is reported as such and not as a bad offset or
    // size.
    checkDevice();
    if (!checkBoundary(segmentByteSize, byteOffset, byteSize)) {
        throw DevMemError(boundaryText(byteOffset, byteSize), __FILE__, __LINE__);
    }
    if (!checkAlignment(byteOffset, type)) {
        throw DevMemError(alignmentText(byteOffset, byteSize, type), __FILE__, __LINE__);
    }
}

// In a segment of 0x4000 bytes, offset 0x3FFC with 4 bytes fits exactly and with 8 bytes is
// refused. A size of 0 is accepted even at offset 0x4000. The first comparison must stay in front,
// as it keeps the subtraction from wrapping.
bool LinDevMemAccessor::checkBoundary(uint32_t segmentByteSize, uint64_t byteOffset, uint64_t byteSize)
{
    // Written as a difference so that no pair of arguments can overflow.
    return byteOffset <= segmentByteSize && byteSize <= segmentByteSize - byteOffset;
}

bool LinDevMemAccessor::checkAlignment(uint64_t byteOffset, AccessType type)
{
    const uint64_t size = elementSize(type);
    // Offset 6 suits a 16-bit access but not a 32-bit one. The test for 0 refuses an unknown type
    // and also prevents a division by zero.
    return size != 0 && byteOffset % size == 0;
}

std::string LinDevMemAccessor::accessTypeToString(AccessType type)
{
    switch (type) {
    case AccessType::R32:
        return "R32";
    case AccessType::R16:
        return "R16";
    case AccessType::R8:
        return "R8";
    case AccessType::W32:
        return "W32";
    case AccessType::W16:
        return "W16";
    case AccessType::W8:
        return "W8";
    }
    // Reached for a value outside the enumeration, which checkAlignment() refuses, so the error
    // text can still name something.
    return "undefined";
}

template <typename Element>
volatile Element* LinDevMemAccessor::checkedElements(uint32_t index, uint64_t count, AccessType type)
{
    const MemSegment segment = getMemSegment();
    // Widened before the multiplication: in 32 bits, index 0x40000000 times 4 would wrap to 0 and
    // pass the boundary test.
    const uint64_t byteOffset = uint64_t{index} * sizeof(Element);
    // Checks the whole range at once, so a block that runs over the end fails before its first
    // element is accessed.
    checkAccess(segment.byteSize, byteOffset, count * sizeof(Element), type);
    // volatile: one load or store of the element's width per element, as the
    // device expects, and never a value the compiler kept from an earlier read.
    return reinterpret_cast<volatile Element*>(segment.base + byteOffset);
}

template <typename Element> Element LinDevMemAccessor::readElement(uint32_t index, AccessType type)
{
    return *checkedElements<Element>(index, 1, type);
}

template <typename Element> void LinDevMemAccessor::writeElement(uint32_t index, Element value, AccessType type)
{
    *checkedElements<Element>(index, 1, type) = value;
}

template <typename Element>
std::vector<Element> LinDevMemAccessor::readElements(uint32_t index, uint32_t count, AccessType type)
{
    // Checked before the result is allocated: an absurd count is a boundary
    // error, not an allocation failure.
    volatile const Element* source = checkedElements<Element>(index, count, type);
    std::vector<Element> result;
    result.reserve(count);  // no zero fill: every element is read next
    for (uint32_t k = 0; k < count; ++k) {
        // push_back() takes a reference that cannot bind to a volatile element, so the value is
        // copied first, with a single load.
        result.push_back(Element{source[k]});
    }
    return result;
}

template <typename Element>
void LinDevMemAccessor::writeElements(uint32_t index, const std::vector<Element>& values, AccessType type)
{
    // The size enters the check as 64 bits and is not cut to 32. An empty vector writes nothing,
    // but its index must still lie within the segment or exactly at its end.
    volatile Element* target = checkedElements<Element>(index, values.size(), type);
    for (std::size_t k = 0; k < values.size(); ++k) {
        // Stored one by one in ascending order, so the device can see a block that is only partly
        // written.
        target[k] = values[k];
    }
}

// The index counts 32-bit words: read32(3) reads bytes 12 to 15.
uint32_t LinDevMemAccessor::read32(uint32_t index)
{
    return readElement<uint32_t>(index, AccessType::R32);
}

// The index counts 16-bit units: read16(3) reads bytes 6 and 7.
uint16_t LinDevMemAccessor::read16(uint32_t index)
{
    return readElement<uint16_t>(index, AccessType::R16);
}

// With elements of one byte, index and byte offset are the same and no offset is misaligned.
uint8_t LinDevMemAccessor::read8(uint32_t offset)
{
    return readElement<uint8_t>(offset, AccessType::R8);
}

void LinDevMemAccessor::write32(uint32_t index, uint32_t value)
{
    // The element type is deduced from the value, so the parameter's type sets the width of the
    // store. The access type serves the checks and must match it.
    writeElement(index, value, AccessType::W32);
}

void LinDevMemAccessor::write16(uint32_t index, uint16_t value)
{
    writeElement(index, value, AccessType::W16);
}

void LinDevMemAccessor::write8(uint32_t offset, uint8_t value)
{
    writeElement(offset, value, AccessType::W8);
}

// A count of 0 returns an empty vector, provided the index is not beyond the end of the segment.
std::vector<uint32_t> LinDevMemAccessor::read32(uint32_t index, uint32_t count)
{
    return readElements<uint32_t>(index, count, AccessType::R32);
}

std::vector<uint16_t> LinDevMemAccessor::read16(uint32_t index, uint32_t count)
{
    return readElements<uint16_t>(index, count, AccessType::R16);
}

std::vector<uint8_t> LinDevMemAccessor::read8(uint32_t offset, uint32_t count)
{
    return readElements<uint8_t>(offset, count, AccessType::R8);
}

void LinDevMemAccessor::write32(uint32_t index, const std::vector<uint32_t>& values)
{
    writeElements(index, values, AccessType::W32);
}

void LinDevMemAccessor::write16(uint32_t index, const std::vector<uint16_t>& values)
{
    writeElements(index, values, AccessType::W16);
}

void LinDevMemAccessor::write8(uint32_t offset, const std::vector<uint8_t>& values)
{
    writeElements(offset, values, AccessType::W8);
}

}  // namespace Orv::Drivers
