#include "orv/cpp_utils/uri/uri.h"

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string_view>

#include "orv/cpp_utils/errors.h"

namespace Orv::CppUtil {

void Uri::Authority::clear()
{
    *this = Authority();
}

const std::string& Uri::Authority::getHost() const
{
    return m_Host;
}

const std::string& Uri::Authority::getUser() const
{
    return m_User;
}

const std::string& Uri::Authority::getPassword() const
{
    return m_Password;
}

int Uri::Authority::getPort() const
{
    return m_Port;
}

void Uri::Authority::setHost(const std::string& host)
{
    m_Host = host;
}

void Uri::Authority::setUser(const std::string& user)
{
    m_User = user;
    m_HasUser = true;
}

void Uri::Authority::setPassword(const std::string& password)
{
    m_Password = password;
    m_HasPassword = true;
}

void Uri::Authority::setPort(int port)
{
    m_Port = port;
}

bool Uri::Authority::hasPassword() const
{
    return m_HasUser && m_HasPassword;
}

bool Uri::Authority::operator==(const Authority& other) const
{
    return m_Host == other.m_Host && m_User == other.m_User && m_Password == other.m_Password && m_Port == other.m_Port;
}

bool Uri::Authority::operator!=(const Authority& other) const
{
    return !(*this == other);
}

void Uri::clear()
{
    *this = Uri();
}

const std::string& Uri::getScheme() const
{
    return m_Scheme;
}

const std::string& Uri::getPath() const
{
    return m_Path;
}

const std::string& Uri::getFragment() const
{
    return m_Fragment;
}

const Uri::QueryMap& Uri::getQuery() const
{
    return m_Query;
}

Uri::QueryMap& Uri::getQuery()
{
    return m_Query;
}

const Uri::Authority& Uri::getAuthority() const
{
    return m_Authority;
}

Uri::Authority& Uri::getAuthority()
{
    return m_Authority;
}

void Uri::setScheme(const std::string& scheme)
{
    m_Scheme = scheme;
}

void Uri::setPath(const std::string& path)
{
    m_Path = path;
}

void Uri::setFragment(const std::string& fragment)
{
    m_Fragment = fragment;
}

void Uri::setQuery(const QueryMap& query)
{
    m_Query = query;
}

void Uri::setAuthority(const Authority& authority)
{
    m_Authority = authority;
}

std::string Uri::toString() const
{
    std::string text = m_Scheme + ":";
    // Without a host there is no authority to write, so user and port go too.
    if (!m_Authority.getHost().empty()) {
        text += "//";
        if (!m_Authority.getUser().empty()) {
            text += m_Authority.getUser();
            if (!m_Authority.getPassword().empty()) {
                text += ":" + m_Authority.getPassword();
            }
            text += "@";
        }
        text += m_Authority.getHost();
        if (m_Authority.getPort() > 0) {
            text += ":" + std::to_string(m_Authority.getPort());
        }
    }
    return text + getResource();
}

std::string Uri::getResource() const
{
    std::string text;
    if (!m_Path.empty()) {
        text += "/" + m_Path;
    }
    const char* separator = "?";
    for (const auto& [key, value] : m_Query) {
        text += separator + key + "=" + value;
        separator = "&";
    }
    if (!m_Fragment.empty()) {
        text += "#" + m_Fragment;
    }
    return text;
}

bool Uri::operator==(const Uri& other) const
{
    return m_Scheme == other.m_Scheme && m_Path == other.m_Path && m_Fragment == other.m_Fragment &&
           m_Query == other.m_Query && m_Authority == other.m_Authority;
}

bool Uri::operator!=(const Uri& other) const
{
    return !(*this == other);
}

Uri Uri::fromString(const std::string& text)
{
    return UriParser(text).getUri();
}

void Uri::parseQuery(const std::string& query, QueryMap& params)
{
    const std::string_view text(query);
    std::size_t begin = 0;
    while (begin <= text.size()) {
        const std::size_t end = std::min(text.find('&', begin), text.size());
        const std::string_view segment = text.substr(begin, end - begin);
        // The "=" is looked for inside the segment only: a segment without one
        // is dropped rather than glued to the key of the next.
        const std::size_t equals = segment.find('=');
        if (equals != std::string_view::npos) {
            params[std::string(segment.substr(0, equals))] = std::string(segment.substr(equals + 1));
        }
        begin = end + 1;
    }
}

namespace {

constexpr std::size_t None = std::string::npos;
constexpr uint32_t PortLimit = 65536;

std::string failureText(const std::string& text, const std::string& reason)
{
    return "Failed parsing of given URI: \"" + text + "\". " + reason;
}

// Position of the first c in [begin, end), or None.
std::size_t findIn(const std::string& text, char c, std::size_t begin, std::size_t end)
{
    const std::size_t pos = text.find(c, begin);
    return pos < end ? pos : None;
}

std::string cut(const std::string& text, std::size_t begin, std::size_t end)
{
    return text.substr(begin, end - begin);
}

// Read as a stream reads an unsigned number: blanks skipped, digits up to the
// first other character, saturated when too large, 0 without digits. Values
// no port can have leave the port unset.
int readPort(const std::string& text)
{
    uint32_t value = 0;
    std::istringstream(text) >> value;
    return value < PortLimit ? static_cast<int>(value) : -1;
}

// Where the parts after the scheme begin. Each delimiter is searched only in
// front of those that must follow it, so every cut ends at or after its start.
struct Layout {
    std::size_t hash;      // last "#" after the scheme, or None
    std::size_t question;  // first "?" before hash, or None
    std::size_t slash;     // first "/" before question and hash, or None
    std::size_t fragmentStart;
    std::size_t queryStart;
    std::size_t authorityEnd;
};

Layout locate(const std::string& text, std::size_t start)
{
    Layout layout{};
    const std::size_t lastHash = text.rfind('#');
    layout.hash = lastHash != None && lastHash >= start ? lastHash : None;
    layout.fragmentStart = std::min(layout.hash, text.size());
    layout.question = findIn(text, '?', start, layout.fragmentStart);
    layout.queryStart = std::min(layout.question, layout.fragmentStart);
    layout.slash = findIn(text, '/', start, layout.queryStart);
    layout.authorityEnd = std::min(layout.slash, layout.queryStart);
    return layout;
}

// [start, end) is the authority. The user information ends at its first "@";
// an empty one still sets both user and password.
Uri::Authority readAuthority(const std::string& text, std::size_t start, std::size_t end)
{
    Uri::Authority authority;
    const std::size_t at = findIn(text, '@', start, end);
    std::size_t hostStart = start;
    if (at != None) {
        const std::string userInfo = cut(text, start, at);
        const std::size_t split = userInfo.find(':');
        authority.setUser(userInfo.substr(0, split));
        authority.setPassword(split == None ? std::string() : userInfo.substr(split + 1));
        hostStart = at + 1;
    }
    const std::size_t portColon = findIn(text, ':', hostStart, end);
    authority.setHost(cut(text, hostStart, std::min(portColon, end)));
    if (portColon != None) {
        authority.setPort(readPort(cut(text, portColon + 1, end)));
    }
    return authority;
}

}  // namespace

UriParser::UriParser(const std::string& text)
    : m_Text(text)
{
    parse();
}

void UriParser::parse()
{
    const std::string& text = m_Text;
    Uri uri;
    try {
        const std::size_t colon = text.find(':');
        uri.setScheme(text.substr(0, colon));
        if (uri.getScheme().empty()) {
            throw ParsingError(failureText(text, "Missing mandatory scheme"), __FILE__, __LINE__);
        }
        // at() raises std::out_of_range for a text that ends within "//".
        if (colon == None || text.at(colon + 1) != '/' || text.at(colon + 2) != '/') {
            throw ParsingError(failureText(text, "Missing mandatory \"://\" delimiter"), __FILE__, __LINE__);
        }
        const std::size_t start = colon + 3;
        const Layout layout = locate(text, start);
        uri.setAuthority(readAuthority(text, start, layout.authorityEnd));
        if (layout.slash != None) {
            uri.setPath(cut(text, layout.slash + 1, layout.queryStart));
        }
        if (layout.question != None) {
            Uri::parseQuery(cut(text, layout.question + 1, layout.fragmentStart), uri.getQuery());
        }
        if (layout.hash != None) {
            uri.setFragment(text.substr(layout.hash + 1));
        }
    } catch (const std::out_of_range& e) {
        throw ParsingError(failureText(text, std::string("Caused external exepction: ") + e.what()), __FILE__,
                           __LINE__);
    }
    m_Uri = uri;  // only a complete parse is ever seen
}

const Uri& UriParser::getUri() const
{
    return m_Uri;
}

std::string UriParser::getText() const
{
    return m_Text;
}

}  // namespace Orv::CppUtil
