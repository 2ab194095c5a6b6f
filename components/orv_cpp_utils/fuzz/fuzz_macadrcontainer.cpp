#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "orv/cpp_utils/errors.h"
#include "orv/cpp_utils/network/macadrcontainer.h"

// Any text either parses or is refused with a ParsingError. A parsed address
// prints as the text in upper case.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    using Orv::CppUtil::MacAdrContainer;
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        const MacAdrContainer address(text);
        std::string upper = text;
        for (char& c : upper) {
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        if (address.toString() != upper) {
            std::abort();
        }
    } catch (const Orv::CppUtil::ParsingError&) {
    }
    return 0;
}
