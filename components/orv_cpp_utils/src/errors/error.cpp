/*
 * Composes the text that every error carries.
 */
#include "orv/error.h"

#include <sstream>

namespace Orv {

Error::Error(const std::string& text, const char* file, int line)
{
    std::ostringstream stream;
    // No blank is added before the bracket: "bad value" becomes "bad value(f.cpp:42)".
    stream << text << "(" << file << ":" << line << ")";
    m_Message = stream.str();
}

const char* Error::what() const noexcept
{
    return m_Message.c_str();
}

}  // namespace Orv
