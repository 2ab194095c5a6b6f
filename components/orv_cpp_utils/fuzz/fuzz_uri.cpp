#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "orv/cpp_utils/errors.h"
#include "orv/cpp_utils/uri/uri.h"

namespace {

bool endsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

// Any text either parses or is refused with a ParsingError; any other escape
// is a finding. A parsed value has a scheme without ":", a port that fits,
// and prints with its resource as the tail of its text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        const Orv::CppUtil::Uri uri = Orv::CppUtil::Uri::fromString(text);
        const int port = uri.getAuthority().getPort();
        if (uri.getScheme().empty() || uri.getScheme().find(':') != std::string::npos || port < -1 || port > 65535 ||
            !endsWith(uri.toString(), uri.getResource())) {
            std::abort();
        }
    } catch (const Orv::CppUtil::ParsingError&) {
    }
    return 0;
}
