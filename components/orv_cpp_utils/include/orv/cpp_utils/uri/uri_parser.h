#pragma once

#include <string>

#include "orv/cpp_utils/uri/uri.h"

namespace Orv::CppUtil {

// Reads a Uri from text in its constructor; Uri::fromString() is the way in.
// Only a missing scheme or a missing "://" is refused (ParsingError); the parts
// are taken as they stand. Each delimiter is looked for only where it belongs:
// "@" and the port ":" inside the authority, "/" before the query, "?" before
// the fragment, which starts at the last "#".
class UriParser {
public:
    // Throws ParsingError; a failed parse constructs nothing.
    explicit UriParser(const std::string& text);

    void parse();
    const Uri& getUri() const;
    std::string getText() const;

private:
    Uri m_Uri;
    std::string m_Text;
};

}  // namespace Orv::CppUtil
