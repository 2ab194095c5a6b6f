/*
 * Checks the Uri value without any parsing: how its parts are composed into text, which of them
 * count for equality, and what setters, modifiable accessors and clear do to it. The values come
 * from makeUri, which sets user and password only when a row gives them. A row can therefore tell
 * an unset password from an empty one, a difference that shows in hasPassword but neither in the
 * text nor in equality.
 */
#include "orv/cpp_utils/uri/uri.h"

#include <string>

#include <gtest/gtest.h>

#include "uri_builder.h"

#include "orv/testsupport/case_name.h"

namespace {

using Orv::CppUtil::Uri;
using Orv::Testing::caseName;
using Orv::Testing::makeUri;
using Orv::Testing::UriParts;

struct TextCase {
    const char* name;
    UriParts parts;
    std::string text;
    // The tail of text behind the authority: path with its slash, query and fragment, or nothing
    // when all three are empty.
    std::string resource;
};

class UriTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(UriTextTest, ComposesTheTextFromTheNonEmptyParts)
{
    const Uri uri = makeUri(GetParam().parts);
    EXPECT_EQ(uri.toString(), GetParam().text);
    EXPECT_EQ(uri.getResource(), GetParam().resource);
}

// User, password and port are written only beside a host, and a password only beside a non-empty
// user. Ports of 0 and -1 are left out, but 70000 is printed as it stands. Query parameters follow
// the order of their keys, not the order in the row. Nothing is escaped: the key k& with the value
// =v becomes k&==v, so such a text doesn't parse back into the same parts.
INSTANTIATE_TEST_SUITE_P(
    Parts, UriTextTest,
    ::testing::Values(
        TextCase{"Empty", {}, ":", ""},
        TextCase{"InputStream", {"udp", "192.168.1.1", 1234}, "udp://192.168.1.1:1234", ""},
        TextCase{"PortZeroLeftOut", {"udp", "192.168.1.1", 0}, "udp://192.168.1.1", ""},
        TextCase{"NoPortLeftOut", {"udp", "192.168.1.1", -1}, "udp://192.168.1.1", ""},
        TextCase{"HighestPort", {"udp", "h", 65535}, "udp://h:65535", ""},
        TextCase{"PortAboveRangeUnchanged", {"udp", "h", 70000}, "udp://h:70000", ""},
        TextCase{"NoHostNoAuthority", {"udp", "", 80, "u", std::nullopt, "p"}, "udp:/p", "/p"},
        TextCase{"UserWithoutPassword", {"udp", "h", -1, "user"}, "udp://user@h", ""},
        TextCase{"UserAndPassword", {"udp", "h", -1, "user", "pw"}, "udp://user:pw@h", ""},
        TextCase{"EmptyPasswordLeftOut", {"udp", "h", -1, "user", ""}, "udp://user@h", ""},
        TextCase{"PasswordWithoutUserLeftOut", {"udp", "h", -1, std::nullopt, "pw"}, "udp://h", ""},
        TextCase{
            "QueryInKeyOrder", {"udp", "h", -1, {}, {}, "", {{"b", "2"}, {"a", "1"}}}, "udp://h?a=1&b=2", "?a=1&b=2"},
        TextCase{"ShorterKeyFirst",
                 {"udp", "h", -1, {}, {}, "", {{"ab", "2"}, {"a", "1"}}},
                 "udp://h?a=1&ab=2",
                 "?a=1&ab=2"},
        TextCase{"EmptyValue", {"udp", "h", -1, {}, {}, "", {{"a", ""}}}, "udp://h?a=", "?a="},
        TextCase{"EmptyKey", {"udp", "h", -1, {}, {}, "", {{"", "x"}}}, "udp://h?=x", "?=x"},
        TextCase{"AllParts", {"udp", "h", -1, {}, {}, "p", {{"a", "1"}}, "f"}, "udp://h/p?a=1#f", "/p?a=1#f"},
        TextCase{"OnlyFragment", {"udp", "h", -1, {}, {}, "", {}, "f"}, "udp://h#f", "#f"},
        TextCase{"DelimitersInFieldsUnchanged",
                 {"u:p", "h/x", -1, "a@b", {}, "p?q", {{"k&", "=v"}}, "#"},
                 "u:p://a@b@h/x/p?q?k&==v##",
                 "/p?q?k&==v##"}),
    caseName);

struct EqualityCase {
    const char* name;
    UriParts left;
    UriParts right;
    bool equal;
};

class UriEqualityTest : public ::testing::TestWithParam<EqualityCase> {};

TEST_P(UriEqualityTest, ComparesEveryPartButTheFlags)
{
    const Uri left = makeUri(GetParam().left);
    const Uri right = makeUri(GetParam().right);
    EXPECT_EQ(left == right, GetParam().equal);
    EXPECT_EQ(left != right, !GetParam().equal);
    // Holds the authority's own != to the opposite of its ==, whether or not the pair is equal.
    EXPECT_EQ(left.getAuthority() != right.getAuthority(), !(left.getAuthority() == right.getAuthority()));
}

// Each unequal pair differs in a single part, so a comparison that skipped that part would fail
// its row. The ports 0 and -1 are unequal although both print as no port, so two Uris with the
// same text need not be equal.
INSTANTIATE_TEST_SUITE_P(
    Pairs, UriEqualityTest,
    ::testing::Values(
        EqualityCase{"Same",
                     {"udp", "h", 1, "u", "p", "a", {{"k", "v"}}, "f"},
                     {"udp", "h", 1, "u", "p", "a", {{"k", "v"}}, "f"},
                     true},
        EqualityCase{"FlagsIgnored", {"udp", "h", 1, "", ""}, {"udp", "h", 1}, true},
        EqualityCase{"Scheme", {"udp"}, {"rtp"}, false}, EqualityCase{"Host", {"udp", "h"}, {"udp", "g"}, false},
        EqualityCase{"Port", {"udp", "h", 0}, {"udp", "h", -1}, false},
        EqualityCase{"User", {"udp", "h", 1, "u"}, {"udp", "h", 1, "v"}, false},
        EqualityCase{"Password", {"udp", "h", 1, "u", "p"}, {"udp", "h", 1, "u", "q"}, false},
        EqualityCase{"Path", {"udp", "h", 1, {}, {}, "a"}, {"udp", "h", 1, {}, {}, "b"}, false},
        EqualityCase{
            "QueryValue", {"udp", "h", 1, {}, {}, "", {{"k", "1"}}}, {"udp", "h", 1, {}, {}, "", {{"k", "2"}}}, false},
        EqualityCase{"QueryCount",
                     {"udp", "h", 1, {}, {}, "", {{"k", "1"}}},
                     {"udp", "h", 1, {}, {}, "", {{"k", "1"}, {"l", "1"}}},
                     false},
        EqualityCase{"Fragment", {"udp", "h", 1, {}, {}, "", {}, "f"}, {"udp", "h", 1, {}, {}, "", {}, "g"}, false}),
    caseName);

// The flag needs both setters to have been called, in either order; this test tries password
// first, then user first.
TEST(UriAuthorityTest, PasswordCountsOnlyBesideAUser)
{
    Uri::Authority authority;
    authority.setPassword("pw");
    EXPECT_FALSE(authority.hasPassword());
    // An empty user is enough, because the call counts and not the text.
    authority.setUser("");
    EXPECT_TRUE(authority.hasPassword());
    authority.clear();
    EXPECT_FALSE(authority.hasPassword());
    authority.setUser("u");
    authority.setPassword("");
    EXPECT_TRUE(authority.hasPassword());
}

TEST(UriTest, ClearEmptiesEveryPartAndFlag)
{
    // Gives every part a value other than its default, so one that clear passed over would show in
    // the comparison with Uri().
    Uri uri = makeUri({"udp", "h", 5, "u", "p", "a", {{"k", "v"}}, "f"});
    uri.clear();
    EXPECT_EQ(uri, Uri());
    EXPECT_EQ(uri.toString(), ":");
    EXPECT_EQ(uri.getAuthority().getPort(), -1);
    // Needs its own check, since equality ignores the flags.
    EXPECT_FALSE(uri.getAuthority().hasPassword());
}

TEST(UriTest, ModifiableAccessorsChangeTheValue)
{
    Uri uri = makeUri({"udp", "h"});
    uri.getQuery()["a"] = "1";
    uri.getAuthority().setPort(9);
    EXPECT_EQ(uri.toString(), "udp://h:9?a=1");
}

TEST(UriTest, SetAuthorityCopiesTheFlags)
{
    Uri::Authority authority;
    authority.setUser("u");
    // With an empty password only the flag can show the difference; text and equality would be the
    // same if it were lost in the copy.
    authority.setPassword("");
    Uri uri;
    uri.setAuthority(authority);
    EXPECT_TRUE(uri.getAuthority().hasPassword());
}

}  // namespace
