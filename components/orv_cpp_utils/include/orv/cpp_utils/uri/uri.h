#pragma once

#include <map>
#include <string>

namespace Orv::CppUtil {

// A URI as its parts. Nothing is validated, escaped or decoded: a delimiter
// inside a field is written as it stands. Used by one thread at a time.
class Uri {
public:
    using QueryMap = std::map<std::string, std::string>;

    // User information, host and port. The two flags record that setUser() or
    // setPassword() ran, also with an empty text; equality ignores them.
    class Authority {
    public:
        void clear();

        const std::string& getHost() const;
        const std::string& getUser() const;
        const std::string& getPassword() const;
        int getPort() const;  // -1: no port

        void setHost(const std::string& host);
        void setUser(const std::string& user);
        void setPassword(const std::string& password);
        void setPort(int port);  // not range checked

        bool hasPassword() const;  // a password counts only beside a user

        bool operator==(const Authority& other) const;
        bool operator!=(const Authority& other) const;

    private:
        std::string m_Host;
        std::string m_User;
        std::string m_Password;
        int m_Port = -1;
        bool m_HasPassword = false;
        bool m_HasUser = false;
    };

    void clear();

    const std::string& getScheme() const;
    const std::string& getPath() const;
    const std::string& getFragment() const;
    const QueryMap& getQuery() const;
    QueryMap& getQuery();
    const Authority& getAuthority() const;
    Authority& getAuthority();

    void setScheme(const std::string& scheme);
    void setPath(const std::string& path);  // without its leading "/"
    void setFragment(const std::string& fragment);
    void setQuery(const QueryMap& query);
    void setAuthority(const Authority& authority);

    // Empty parts are left out with their delimiters, except the scheme's ":".
    std::string toString() const;
    // The tail of toString() from the path on.
    std::string getResource() const;

    bool operator==(const Uri& other) const;
    bool operator!=(const Uri& other) const;

    // Throws ParsingError for text without a scheme or without "://" after it.
    static Uri fromString(const std::string& text);
    // Adds the "key=value" segments between "&" to params, the last of equal
    // keys winning; a segment without "=" gives nothing.
    static void parseQuery(const std::string& query, QueryMap& params);

private:
    std::string m_Scheme;
    std::string m_Path;
    std::string m_Fragment;
    QueryMap m_Query;
    Authority m_Authority;
};

// Reads a Uri from text in its constructor. It serves only Uri::fromString(),
// so it lives and throws in the URI files.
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
