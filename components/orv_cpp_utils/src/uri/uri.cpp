#include "orv/cpp_utils/uri/uri.h"

#include <algorithm>
#include <string_view>

#include "orv/cpp_utils/uri/uri_parser.h"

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

}  // namespace Orv::CppUtil
