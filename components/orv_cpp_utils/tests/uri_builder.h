#pragma once

#include <optional>
#include <string>
#include <utility>

#include "orv/cpp_utils/uri/uri.h"

namespace Orv::Testing {

using Orv::CppUtil::Uri;

// The parts of a URI as a case table writes them; user and password are set
// only when given, so their flags can be told apart from empty texts.
struct UriParts {
    // A constructor, not an aggregate: the tables leave out trailing parts.
    UriParts(std::string scheme_ = {}, std::string host_ = {}, int port_ = -1,
             std::optional<std::string> user_ = std::nullopt, std::optional<std::string> password_ = std::nullopt,
             std::string path_ = {}, Uri::QueryMap query_ = {}, std::string fragment_ = {})
        : scheme(std::move(scheme_))
        , host(std::move(host_))
        , port(port_)
        , user(std::move(user_))
        , password(std::move(password_))
        , path(std::move(path_))
        , query(std::move(query_))
        , fragment(std::move(fragment_))
    {
    }

    std::string scheme;
    std::string host;
    int port;
    std::optional<std::string> user;
    std::optional<std::string> password;
    std::string path;
    Uri::QueryMap query;
    std::string fragment;
};

inline Uri makeUri(const UriParts& parts)
{
    Uri::Authority authority;
    authority.setHost(parts.host);
    authority.setPort(parts.port);
    if (parts.user) {
        authority.setUser(*parts.user);
    }
    if (parts.password) {
        authority.setPassword(*parts.password);
    }
    Uri uri;
    uri.setScheme(parts.scheme);
    uri.setAuthority(authority);
    uri.setPath(parts.path);
    uri.setQuery(parts.query);
    uri.setFragment(parts.fragment);
    return uri;
}

}  // namespace Orv::Testing
