/*
 * Checks what the assert handler writes, in which order, and when it ends the process. Most tests
 * switch aborting off and collect the texts in the fixture, where the report comes first and the
 * stack trace second. The cases that do abort run as death tests and match what the child process
 * wrote to standard error. Since settings outlive a test, the fixture restores them before and
 * after each one.
 */
#include "orv/cpp_utils/assert_handler.h"

#include <cstdio>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "orv/testsupport/case_name.h"

namespace {

using Orv::CppUtil::AssertHandler;
using Orv::Testing::caseName;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The handler is one per process: every test starts from, and leaves, the
// state a fresh instance has.
class AssertHandlerTest : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }

    static void reset()
    {
        handler()->setAbortOnFailure(true);
        // An empty function removes the recorder, so output falls back to standard error.
        handler()->setOutputHandler({});
        handler()->setStacktraceProvider({});
    }

    static AssertHandler* handler() { return AssertHandler::instance(); }

    void recordOutput()
    {
        // The lambda keeps a pointer to this fixture, so it must be gone before the fixture is
        // destroyed; TearDown() sees to that.
        handler()->setOutputHandler([this](const std::string& text) { m_Texts.push_back(text); });
    }

    std::vector<std::string> m_Texts;
};

TEST_F(AssertHandlerTest, IsOneInstance)
{
    EXPECT_EQ(AssertHandler::instance(), AssertHandler::instance());
}

TEST_F(AssertHandlerTest, HoldingConditionReportsNothing)
{
    int traces = 0;
    recordOutput();
    // Counts its calls to show that a holding condition does not even ask for a stack trace, which
    // may be costly to make.
    handler()->setStacktraceProvider([&traces] {
        ++traces;
        return std::string("trace");
    });
    handler()->check(true, "x", "f.cpp", 1);
    handler()->check(true, "x", "message", "f.cpp", 1);
    EXPECT_TRUE(m_Texts.empty());
    EXPECT_EQ(traces, 0);
}

// One row: the message and provider choice go in, the two expected texts come out.
struct ReportCase {
    const char* name;
    std::string message;
    bool provider;
    std::string report;
    std::string stacktrace;
};

class AssertHandlerReportTest : public AssertHandlerTest, public ::testing::WithParamInterface<ReportCase> {};

TEST_P(AssertHandlerReportTest, HandsReportThenStacktraceToTheOutputAndReturns)
{
    const ReportCase& c = GetParam();
    // Without this the failed check would end the test program before the texts could be compared.
    handler()->setAbortOnFailure(false);
    recordOutput();
    if (c.provider) {
        handler()->setStacktraceProvider([] { return std::string("frame 1\nframe 2"); });
    }
    handler()->check(false, "a == b", c.message, "../x/f.cpp", 12);
    EXPECT_THAT(m_Texts, ElementsAre(c.report, c.stacktrace));
}

// With aborting off the report ends after its last line end, without the "Aborting process!" text.
// An empty message adds no line of its own.
INSTANTIATE_TEST_SUITE_P(
    Texts, AssertHandlerReportTest,
    ::testing::Values(
        ReportCase{"Plain", "", false, "Assertion failed: [a == b] \nat:../x/f.cpp:12\n", "Stacktrace: Not available"},
        ReportCase{"WithMessage", "sizes differ", false,
                   "Assertion failed: [a == b] \nat:../x/f.cpp:12\nsizes differ\n", "Stacktrace: Not available"},
        ReportCase{"WithProvider", "", true, "Assertion failed: [a == b] \nat:../x/f.cpp:12\n",
                   "Stacktrace:\nframe 1\nframe 2"}),
    caseName);

TEST_F(AssertHandlerTest, EmptyStacktraceLeavesTheHeadingAlone)
{
    handler()->setAbortOnFailure(false);
    recordOutput();
    handler()->setStacktraceProvider([] { return std::string(); });
    handler()->check(false, "x", "f.cpp", 1);
    // An ASSERT, so that the test stops here rather than read a missing element below.
    ASSERT_EQ(m_Texts.size(), 2U);
    EXPECT_EQ(m_Texts[1], "Stacktrace:\n");
}

TEST_F(AssertHandlerTest, MacroPassesTheConditionTextAndItsOwnLocationAndEvaluatesOnce)
{
    handler()->setAbortOnFailure(false);
    recordOutput();
    int evaluations = 0;
    // Must stay directly above the macro call, whose line it works out.
    const int line = __LINE__ + 1;
    // The first evaluation gives 1 and fails; a second one would give 2 and show in the count
    // below.
    ORVEL_ASSERT(++evaluations == 2);
    EXPECT_EQ(evaluations, 1);
    ASSERT_FALSE(m_Texts.empty());
    // The path is expected relative to a directory beside components, so this depends on how the
    // build names the source to the compiler.
    EXPECT_EQ(m_Texts[0], "Assertion failed: [++evaluations == 2] \nat:../components/orv_cpp_utils/tests/"
                          "assert_handler_test.cpp:" +
                              std::to_string(line) + "\n");
}

using AssertHandlerDeathTest = AssertHandlerTest;

// The output function writes to standard error because that is what a death test matches. The
// angle brackets mark where each text ends, so a stray line end after "Aborting process!" would
// break the match.
TEST_F(AssertHandlerDeathTest, AbortsAfterReportingWithoutTrailingLineEnds)
{
    // This style starts the test program afresh for the child instead of only forking, which
    // matters if other threads are running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            handler()->setOutputHandler(
                [](const std::string& text) { std::fputs(("<" + text + ">").c_str(), stderr); });
            handler()->setStacktraceProvider([] { return std::string("no unwinding"); });
            handler()->check(false, "ok", "f.cpp", 3);
        },
        HasSubstr("<Assertion failed: [ok] \nat:f.cpp:3\nAborting process!><Stacktrace:\nno unwinding>"));
}

// Here the line ends after both texts come from the handler's fallback output, not from the texts
// themselves.
TEST_F(AssertHandlerDeathTest, WritesToStandardErrorWithoutAnOutputFunction)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(handler()->check(false, "ok", "f.cpp", 3),
                 HasSubstr("Assertion failed: [ok] \nat:f.cpp:3\nAborting process!\nStacktrace: Not available\n"));
}

}  // namespace
