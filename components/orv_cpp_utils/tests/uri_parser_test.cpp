/*
 * Checks how a URI text is cut into scheme, user, password, host, port, path, query and fragment,
 * and how malformed text is refused. Each parse case gives the text, the expected parts and the
 * text printed back; makeUri builds the expected Uri through the setters, so parser and setters
 * must agree. The printed text may differ from the input, because empty parts and a port of 0 are
 * left out. Further tables cover the error messages and parseQuery, which fills a map from a query
 * and can be called on its own.
 */
#include "orv/cpp_utils/uri/uri.h"

#include <stdexcept>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "orv/cpp_utils/errors.h"
#include "orv/testsupport/case_name.h"
#include "orv/testsupport/error_text.h"
#include "uri_builder.h"

namespace {

using Orv::CppUtil::ParsingError;
using Orv::CppUtil::Uri;
using Orv::CppUtil::UriParser;
using Orv::Testing::caseName;
using Orv::Testing::errorText;
using Orv::Testing::makeUri;
using Orv::Testing::UriParts;
using ::testing::ThrowsMessage;

struct ParseCase {
    const char* name;
    std::string text;
    UriParts parts;
    bool hasPassword;
    std::string printed;
};

class UriParserTest : public ::testing::TestWithParam<ParseCase> {};

// Compares the parsed Uri as a whole first, then the flag that equality skips, then the text
// composed again from the parts.
TEST_P(UriParserTest, SplitsTheTextIntoItsParts)
{
    const ParseCase& c = GetParam();
    const Uri uri = Uri::fromString(c.text);
    EXPECT_EQ(uri, makeUri(c.parts));
    // Equality ignores the user and password flags; the cases pin them here.
    EXPECT_EQ(uri.getAuthority().hasPassword(), c.hasPassword);
    EXPECT_EQ(uri.toString(), c.printed);
}

// A port above 65535 counts as none, which is -1; 4294967296 is 2 to the power of 32 and must not
// wrap to 0. A port without digits is 0. Digits are read after leading blanks and up to the first
// other character, so 80abc and 80:90 both give 80. The last # starts the fragment, so /p#a#b has
// the path p#a and the fragment b, whereas the first ? starts the query, so a=b?c keeps its
// question mark in the value.
INSTANTIATE_TEST_SUITE_P(
    OrderedTexts, UriParserTest,
    ::testing::Values(
        ParseCase{
            "InputStream", "udp://192.168.1.1:1234", {"udp", "192.168.1.1", 1234}, false, "udp://192.168.1.1:1234"},
        ParseCase{"NoPort", "udp://h", {"udp", "h"}, false, "udp://h"},
        ParseCase{"PortZero", "udp://h:0", {"udp", "h", 0}, false, "udp://h"},
        ParseCase{"HighestPort", "udp://h:65535", {"udp", "h", 65535}, false, "udp://h:65535"},
        ParseCase{"PortJustTooHigh", "udp://h:65536", {"udp", "h", -1}, false, "udp://h"},
        ParseCase{"PortFarTooHigh", "udp://h:99999", {"udp", "h", -1}, false, "udp://h"},
        ParseCase{"PortBeyond32Bits", "udp://h:4294967296", {"udp", "h", -1}, false, "udp://h"},
        ParseCase{"PortEmpty", "udp://h:", {"udp", "h", 0}, false, "udp://h"},
        ParseCase{"PortWithoutDigits", "udp://h:abc", {"udp", "h", 0}, false, "udp://h"},
        ParseCase{"PortWithTrailingText", "udp://h:80abc", {"udp", "h", 80}, false, "udp://h:80"},
        ParseCase{"PortWithLeadingZeros", "udp://h:0080", {"udp", "h", 80}, false, "udp://h:80"},
        ParseCase{"PortWithLeadingBlank", "udp://h: 80", {"udp", "h", 80}, false, "udp://h:80"},
        ParseCase{"SecondPortColon", "udp://h:80:90", {"udp", "h", 80}, false, "udp://h:80"},
        ParseCase{"UserOnly", "udp://user@h", {"udp", "h", -1, "user", ""}, true, "udp://user@h"},
        ParseCase{
            "UserAndPassword", "udp://user:pa:ss@h:5", {"udp", "h", 5, "user", "pa:ss"}, true, "udp://user:pa:ss@h:5"},
        ParseCase{"PasswordOnly", "udp://:secret@h", {"udp", "h", -1, "", "secret"}, true, "udp://h"},
        ParseCase{"EmptyUserInformation", "udp://@h", {"udp", "h", -1, "", ""}, true, "udp://h"},
        ParseCase{"SchemeOnly", "udp://", {"udp"}, false, "udp:"},
        ParseCase{"EmptyHostWithPath", "udp:///path", {"udp", "", -1, {}, {}, "path"}, false, "udp:/path"},
        ParseCase{"EmptyHostWithPort", "udp://:80", {"udp", "", 80}, false, "udp:"},
        ParseCase{"AllParts",
                  "udp://h/p?a=1&b=2#frag",
                  {"udp", "h", -1, {}, {}, "p", {{"a", "1"}, {"b", "2"}}, "frag"},
                  false,
                  "udp://h/p?a=1&b=2#frag"},
        ParseCase{"NestedPath", "udp://h/p/q", {"udp", "h", -1, {}, {}, "p/q"}, false, "udp://h/p/q"},
        ParseCase{"EmptyPath", "udp://h/", {"udp", "h"}, false, "udp://h"},
        ParseCase{"EmptyPathQueryAndFragment", "udp://h/?#", {"udp", "h"}, false, "udp://h"},
        ParseCase{"EmptyQuery", "udp://h?", {"udp", "h"}, false, "udp://h"},
        ParseCase{"EmptyFragment", "udp://h#", {"udp", "h"}, false, "udp://h"},
        ParseCase{"LastHashInPath", "udp://h/p#a#b", {"udp", "h", -1, {}, {}, "p#a", {}, "b"}, false, "udp://h/p#a#b"},
        ParseCase{"LastHashInHost", "udp://h#a#b", {"udp", "h#a", -1, {}, {}, "", {}, "b"}, false, "udp://h#a#b"},
        ParseCase{"LastHashInQuery",
                  "udp://h/p?x=1#a#b",
                  {"udp", "h", -1, {}, {}, "p", {{"x", "1#a"}}, "b"},
                  false,
                  "udp://h/p?x=1#a#b"},
        ParseCase{"QuestionMarkInQuery",
                  "udp://h?a=b?c",
                  {"udp", "h", -1, {}, {}, "", {{"a", "b?c"}}},
                  false,
                  "udp://h?a=b?c"}),
    caseName);

// Each delimiter counts only where it can stand: "@" and the port ":" in the
// authority, "/" before the query, "?" before the fragment.
INSTANTIATE_TEST_SUITE_P(
    DelimitersOutOfOrder, UriParserTest,
    ::testing::Values(
        ParseCase{"AtSignInPath", "udp://h/p@q", {"udp", "h", -1, {}, {}, "p@q"}, false, "udp://h/p@q"},
        ParseCase{
            "AtSignInQuery", "udp://h?x=1@y", {"udp", "h", -1, {}, {}, "", {{"x", "1@y"}}}, false, "udp://h?x=1@y"},
        ParseCase{"AtSignInFragment", "udp://h#u@v", {"udp", "h", -1, {}, {}, "", {}, "u@v"}, false, "udp://h#u@v"},
        ParseCase{"ColonInPath", "udp://h/p:80", {"udp", "h", -1, {}, {}, "p:80"}, false, "udp://h/p:80"},
        ParseCase{"ColonInFragment", "udp://h#f:80", {"udp", "h", -1, {}, {}, "", {}, "f:80"}, false, "udp://h#f:80"},
        ParseCase{"SlashInQuery", "udp://h?a=/b", {"udp", "h", -1, {}, {}, "", {{"a", "/b"}}}, false, "udp://h?a=/b"},
        ParseCase{"SlashInFragment", "udp://h#a/b", {"udp", "h", -1, {}, {}, "", {}, "a/b"}, false, "udp://h#a/b"},
        ParseCase{"QuestionMarkInFragment",
                  "udp://h#f?x=1",
                  {"udp", "h", -1, {}, {}, "", {}, "f?x=1"},
                  false,
                  "udp://h#f?x=1"},
        ParseCase{"DelimitersInScheme", "u#d@p://h", {"u#d@p", "h"}, false, "u#d@p://h"}),
    caseName);

// Uses the parser directly, since it gives access to the text as well as to the Uri. A plain TEST
// can share the name UriParserTest with the fixture because the parameterized suites are
// registered with their prefix, such as OrderedTexts/UriParserTest.
TEST(UriParserTest, KeepsTheText)
{
    const UriParser parser("udp://h:1");
    EXPECT_EQ(parser.getText(), "udp://h:1");
    EXPECT_EQ(parser.getUri().getAuthority().getPort(), 1);
}

// Joins the quoted text and the reason; for :x the result ends in ":x". Missing mandatory scheme.
std::string failure(const std::string& text, const std::string& reason)
{
    return "Generic parsing Error: Failed parsing of given URI: \"" + text + "\". " + reason;
}

// The tail of the third message is the standard library's own text.
std::string outOfRangeText(const std::string& text)
{
    try {
        // The index size() is one past the last character, so at must throw. Some libraries,
        // libstdc++ among them, write index and size into the message, so the helper needs the
        // very text under test: for udp: both are 4. The cast drops the unused result on purpose.
        static_cast<void>(text.at(text.size()));
    } catch (const std::out_of_range& e) {
        // Copied into the returned string before the exception, which owns the characters, is
        // destroyed.
        return e.what();
    }
    // Not reached, as at has to throw above; it gives the function a return value on every path.
    return {};
}

struct FailureCase {
    const char* name;
    std::string text;
    // The whole message with prefix, quoted text and reason; the source file is handed to
    // errorText separately in the test.
    std::string message;
};

class UriParserFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(UriParserFailureTest, RefusesTheText)
{
    // The lambda needs no capture because GetParam is a static member.
    EXPECT_THAT([] { Uri::fromString(GetParam().text); },
                ThrowsMessage<ParsingError>(errorText(GetParam().message, "components/orv_cpp_utils/src/uri/uri.cpp")));
}

// The reason when the text is empty or nothing stands before the first colon.
const std::string NoScheme = "Missing mandatory scheme";
// The reason when there is no colon at all, or when other characters stand where the two slashes
// belong.
const std::string NoDelimiter = "Missing mandatory \"://\" delimiter";

// A missing scheme is reported first, so a lone colon gives NoScheme although it also ends too
// early. A text that stops inside the delimiter, udp: or udp:/, makes the parser read past the
// end; the std::out_of_range from that must come out as a ParsingError with the library's text
// attached.
INSTANTIATE_TEST_SUITE_P(
    Texts, UriParserFailureTest,
    ::testing::Values(FailureCase{"Empty", "", failure("", NoScheme)},
                      FailureCase{"ColonFirst", ":x", failure(":x", NoScheme)},
                      FailureCase{"ColonOnly", ":", failure(":", NoScheme)},
                      FailureCase{"NoColon", "udp", failure("udp", NoDelimiter)},
                      FailureCase{"OneSlash", "udp:/x", failure("udp:/x", NoDelimiter)},
                      FailureCase{"NoSlash", "udp:x//", failure("udp:x//", NoDelimiter)},
                      FailureCase{"EndsAfterColon",
                                  "udp:", failure("udp:", "Caused external exepction: " + outOfRangeText("udp:"))},
                      FailureCase{"EndsAfterOneSlash", "udp:/",
                                  failure("udp:/", "Caused external exepction: " + outOfRangeText("udp:/"))}),
    caseName);

struct QueryCase {
    const char* name;
    std::string query;
    Uri::QueryMap params;
};

class UriParseQueryTest : public ::testing::TestWithParam<QueryCase> {};

// A segment without an equals sign is dropped, while the others split at their first one: a=b=c
// gives the key a and the value b=c.
TEST_P(UriParseQueryTest, KeepsSegmentsWithAnEqualsSign)
{
    Uri::QueryMap params;
    Uri::parseQuery(GetParam().query, params);
    EXPECT_EQ(params, GetParam().params);
}

// Of two equal keys the later one overwrites the earlier, so a=1&a=2 leaves 2. An empty key or
// value is kept as long as the equals sign is there.
INSTANTIATE_TEST_SUITE_P(
    Queries, UriParseQueryTest,
    ::testing::Values(QueryCase{"Empty", "", {}}, QueryCase{"TwoParameters", "a=1&b=2", {{"a", "1"}, {"b", "2"}}},
                      QueryCase{"LastOfEqualKeysWins", "a=1&a=2", {{"a", "2"}}}, QueryCase{"FlagAlone", "flag", {}},
                      QueryCase{"FlagLast", "a=1&flag", {{"a", "1"}}},
                      QueryCase{"FlagBeforeParameter", "flag&b=2", {{"b", "2"}}},
                      QueryCase{"EmptySegmentsBetween", "&a=1&&b=2", {{"a", "1"}, {"b", "2"}}},
                      QueryCase{"TrailingAmpersand", "a=1&", {{"a", "1"}}},
                      QueryCase{"ValueWithEqualsSign", "a=b=c", {{"a", "b=c"}}},
                      QueryCase{"EmptyKey", "=x", {{"", "x"}}}, QueryCase{"EmptyValue", "a=", {{"a", ""}}},
                      QueryCase{"QuestionMarkInValue", "a=b?c", {{"a", "b?c"}}}),
    caseName);

TEST(UriParseQueryTest, AddsToTheGivenMap)
{
    // k has to survive and a has to be overwritten: parseQuery neither empties the map nor prefers
    // the values already in it.
    Uri::QueryMap params{{"k", "v"}, {"a", "0"}};
    Uri::parseQuery("a=1", params);
    // The outer parentheses keep the macro from taking the commas inside the braces as separators
    // of its own arguments.
    EXPECT_EQ(params, (Uri::QueryMap{{"k", "v"}, {"a", "1"}}));
}

}  // namespace
