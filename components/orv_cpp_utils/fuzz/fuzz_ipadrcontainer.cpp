#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "orv/cpp_utils/errors.h"
#include "orv/cpp_utils/network/ipadrcontainer.h"

// Any text either parses or is refused with a ParsingError. A parsed address
// prints as text that parses back to the same number.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    using Orv::CppUtil::IpAdrContainer;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const bool validShape = IpAdrContainer::isValidString(text);
    try {
        const IpAdrContainer address(text);
        if (!validShape || IpAdrContainer::parseString(address.toString()) != address.toUInt32()) {
            std::abort();
        }
    } catch (const Orv::CppUtil::ParsingError&) {
    }
    return 0;
}
