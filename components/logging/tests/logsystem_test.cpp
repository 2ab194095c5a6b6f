/*
 * Runs logging scenarios in child processes and judges them by their exit code and by the text
 * they leave on standard error. Most scenarios go through runLoggingChild, which joins standard
 * output to standard error, runs the scenario and ends the log worker before it exits. The flood
 * and pipe scenarios put a one-page pipe in place of standard output instead, so that the worker
 * can be made to block, and report their findings on standard error themselves. The name rule is a
 * pure function and is tested in the parent process.
 */
#include "orv/logging/logsystem.h"

#include <fcntl.h>
#include <unistd.h>

#include <sys/ioctl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include "named_component.h"
#include "orv/logging/logger_name.h"
#include "orv/logging/stdout_logger.h"

namespace {

using Orv::Log::getLogsystem;
using Orv::Log::setLogsystem;
using Orv::Log::StdoutLogger;
using ::testing::AllOf;
using ::testing::ExitedWithCode;
using ::testing::HasSubstr;
using ::testing::Not;

// Starts at the bracket that closes the time stamp, since the time itself differs from run to run,
// and ends with the newline, so that only a complete line counts.
const std::string FallbackLine = "] [warning] No logsystem initialized. Falling back to stdout.\n";
// Fits a stamp such as "[09:05:07.042] ", including the blank behind it, so a level pattern can be
// appended directly.
const std::string TimeStamp = R"(\[[0-2][0-9]:[0-5][0-9]:[0-6][0-9]\.[0-9]{3}\] )";

// The log system is process-wide state that a test cannot reset, so each
// scenario runs in a fresh process that the death-test machinery starts.
// Standard output goes to standard error there, where the machinery reads it.
// Failed checks are written out and make the child exit non-zero.
class ChildChecks {
public:
    // A failed check does not end the scenario: the later checks still run and print, and the
    // failure is remembered for the exit code.
    void expect(bool condition, const char* what)
    {
        if (!condition) {
            std::fprintf(stderr, "check failed: %s\n", what);
            m_Failed = true;
        }
    }
    bool failed() const { return m_Failed; }

private:
    bool m_Failed = false;
};

[[noreturn]] void runLoggingChild(const std::function<void(ChildChecks&)>& scenario)
{
    // Text still buffered for the old standard output has to leave before dup2, or it would turn
    // up in the output that the parent matches.
    std::fflush(stdout);
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
    ChildChecks checks;
    scenario(checks);
    spdlog::shutdown();  // the worker writes every queued line before it ends
    std::fflush(stdout);
    // Exit code 1 misses the ExitedWithCode(0) of the tests, which is how a failed check in the
    // child reaches the parent.
    std::exit(checks.failed() ? 1 : 0);
}

// Counts matches that do not overlap, because the search goes on behind the match: "aa" is found
// once in "aaa". part must not be empty, since the position would then never advance.
std::size_t occurrences(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos + part.size())) {
        ++count;
    }
    return count;
}

class LogsystemTest : public ::testing::Test {
protected:
    // The threadsafe style starts the test program anew for the child instead of only forking, so
    // the child does not inherit a log system or a half-copied set of threads.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// The logger is named "pattern" so that the absence of that word proves that the name is not part
// of a line. The absence of the fallback warning proves that the installed log system was used.
TEST_F(LogsystemTest, WritesTheTimeLevelAndMessageOfEachLine)
{
    EXPECT_EXIT(runLoggingChild([](ChildChecks&) {
                    setLogsystem(std::make_unique<StdoutLogger>(spdlog::level::info));
                    const auto logger = getLogsystem()->getLogger("pattern");
                    logger->info("value {} of {}", 1, "two");
                    logger->warn("careful");
                    logger->error("broken");
                    logger->critical("fatal");
                }),
                ExitedWithCode(0),
                AllOf(::testing::ContainsRegex(TimeStamp + R"(\[info\] value 1 of two)"),
                      ::testing::ContainsRegex(TimeStamp + R"(\[warning\] careful)"),
                      ::testing::ContainsRegex(TimeStamp + R"(\[error\] broken)"),
                      ::testing::ContainsRegex(TimeStamp + R"(\[critical\] fatal)"), Not(HasSubstr("pattern")),
                      Not(HasSubstr("No logsystem"))));
}

// Both suppressed messages contain "hidden", so one matcher covers debug and trace. The shown line
// proves that the logger was writing at all.
TEST_F(LogsystemTest, DropsMessagesBelowTheLevel)
{
    EXPECT_EXIT(runLoggingChild([](ChildChecks&) {
                    setLogsystem(std::make_unique<StdoutLogger>(spdlog::level::info));
                    const auto logger = getLogsystem()->getLogger("levels");
                    logger->debug("hidden");
                    logger->trace("hidden too");
                    logger->info("shown");
                }),
                ExitedWithCode(0), AllOf(HasSubstr("[info] shown\n"), Not(HasSubstr("hidden"))));
}

// Two calls must give one object, and the warning must come out exactly once: a count of 2 would
// mean that the second call had built another fallback.
TEST_F(LogsystemTest, FallsBackToStandardOutputWithOneWarning)
{
    EXPECT_EXIT(runLoggingChild([](ChildChecks& checks) {
                    const auto first = getLogsystem();
                    const auto second = getLogsystem();
                    checks.expect(first == second, "the fallback is installed once");
                    checks.expect(dynamic_cast<StdoutLogger*>(first.get()) != nullptr,
                                  "the fallback is a StdoutLogger");
                    checks.expect(first->getLogger("any")->level() == spdlog::level::info, "at level info");
                }),
                ExitedWithCode(0),
                ::testing::ResultOf([](const std::string& out) { return occurrences(out, FallbackLine); }, 1U));
}

TEST_F(LogsystemTest, EmptyLogsystemInstallsTheFallbackAgain)
{
    EXPECT_EXIT(runLoggingChild([](ChildChecks& checks) {
                    // Holding this pointer keeps the removed log system alive, so the new one
                    // cannot be given the same address and the comparison below is meaningful.
                    const auto fallback = getLogsystem();
                    setLogsystem(nullptr);
                    const auto next = getLogsystem();
                    checks.expect(next != fallback, "a new log system replaces the removed one");
                    checks.expect(next == getLogsystem(), "and stays installed");
                }),
                ExitedWithCode(0),
                ::testing::ResultOf([](const std::string& out) { return occurrences(out, FallbackLine); }, 2U));
}

// Each construction replaces the back end's pool, which silences loggers made
// on the old one; a name asked for again must get a logger that writes.
TEST_F(LogsystemTest, NewLogsystemHandsOutWorkingLoggersForOldNames)
{
    EXPECT_EXIT(runLoggingChild([](ChildChecks&) {
                    setLogsystem(std::make_unique<StdoutLogger>(spdlog::level::info));
                    getLogsystem()->getLogger("kept")->info("before");
                    // The second construction replaces the thread pool and drops the registered
                    // "kept" logger. If the old logger were still handed out, its message would be
                    // refused with spdlog's complaint that the thread pool doesn't exist anymore,
                    // which is the text excluded below.
                    setLogsystem(std::make_unique<StdoutLogger>(spdlog::level::info));
                    getLogsystem()->getLogger("kept")->info("after");
                }),
                ExitedWithCode(0), AllOf(HasSubstr("[info] after\n"), Not(HasSubstr("doesn't exist"))));
}

TEST_F(LogsystemTest, SetLogsystemReplacesTheCurrentOne)
{
    EXPECT_EXIT(runLoggingChild([](ChildChecks& checks) {
                    auto owned = std::make_unique<StdoutLogger>(spdlog::level::info);
                    // The address is taken before the move, which leaves owned empty. It is only
                    // compared, so it need not own anything.
                    const Orv::Log::ILogsystem* installed = owned.get();
                    setLogsystem(std::move(owned));
                    checks.expect(getLogsystem().get() == installed, "the installed object is handed out");
                }),
                ExitedWithCode(0), Not(HasSubstr("No logsystem")));
}

TEST_F(LogsystemTest, HandsOutOneLoggerPerNameAtItsFirstLevel)
{
    EXPECT_EXIT(runLoggingChild([](ChildChecks& checks) {
                    setLogsystem(std::make_unique<StdoutLogger>(spdlog::level::debug));
                    const auto logsystem = getLogsystem();
                    const auto first = logsystem->getLogger("same", spdlog::level::warn);
                    // Asks for a level other than the first one, so that a getLogger that changed
                    // an existing logger would be caught by the level check below.
                    const auto second = logsystem->getLogger("same", spdlog::level::trace);
                    checks.expect(first == second, "one logger for one name");
                    checks.expect(second->level() == spdlog::level::warn, "the second level is ignored");
                    checks.expect(logsystem->getLogger("same") == first, "the default-level form finds it too");
                    checks.expect(logsystem->getLogger("other")->level() == spdlog::level::debug,
                                  "a new name gets the default level");
                    // spdlog's own registry is what getLogger searches, so a logger missing there
                    // would be made a second time on the next request.
                    checks.expect(spdlog::get("same") == first, "the logger is registered under its name");
                }),
                ExitedWithCode(0), Not(HasSubstr("check failed")));
}

// Only the first request for a name can race, so each of the 20 rounds uses a fresh name. Without
// a common lock around look-up and registration two threads could both miss the name, and the
// later registration would throw in its thread and end the child.
TEST_F(LogsystemTest, ConcurrentRequestsForANewNameShareOneLogger)
{
    EXPECT_EXIT(runLoggingChild([](ChildChecks& checks) {
                    setLogsystem(std::make_unique<StdoutLogger>(spdlog::level::info));
                    const auto logsystem = getLogsystem();
                    constexpr int Threads = 8;
                    for (int round = 0; round < 20; ++round) {
                        const std::string name = "racer" + std::to_string(round);
                        std::atomic<int> waiting{Threads};
                        // Sized before the threads start: each thread writes its own element, so
                        // no lock is needed and nothing is reallocated under them.
                        std::vector<std::shared_ptr<spdlog::logger>> loggers(Threads);
                        std::vector<std::thread> threads;
                        for (int i = 0; i < Threads; ++i) {
                            // i is captured by value because the loop goes on changing it. The
                            // rest may be captured by reference since the threads are joined
                            // within the round.
                            threads.emplace_back([&, i] {
                                // Released together, so the requests overlap.
                                --waiting;
                                while (waiting > 0) {
                                    std::this_thread::yield();
                                }
                                loggers[static_cast<std::size_t>(i)] = logsystem->getLogger(name);
                            });
                        }
                        for (std::thread& thread : threads) {
                            thread.join();
                        }
                        checks.expect(std::all_of(loggers.begin(), loggers.end(),
                                                  [&](const auto& logger) { return logger == loggers[0]; }),
                                      "every thread gets the same logger");
                    }
                }),
                ExitedWithCode(0), Not(HasSubstr("already exists")));
}

// Every line of out that is not empty matches the line pattern with one of
// the given messages.
bool allLinesWellFormed(const std::string& out, std::size_t expectedLines)
{
    // The two words are the logger names that the writers below put in front of their numbers.
    const std::regex line(TimeStamp + R"(\[info\] (first|second) [0-9]+)");
    std::istringstream stream(out);
    std::size_t count = 0;
    for (std::string text; std::getline(stream, text);) {
        // regex_match needs the whole line to fit, so two messages run together, a line cut in
        // half or an empty line all fail.
        if (!std::regex_match(text, line)) {
            return false;
        }
        ++count;
    }
    return count == expectedLines;
}

TEST_F(LogsystemTest, LoggersShareTheSinkWithoutMixingLines)
{
    constexpr int Messages = 2000;  // well below the queue size: nothing is lost
    EXPECT_EXIT(
        runLoggingChild([](ChildChecks&) {
            setLogsystem(std::make_unique<StdoutLogger>(spdlog::level::info));
            // Each thread fetches its own logger, so two loggers feed the one sink. Together they
            // queue at most 4000 lines, which fit the 8192 places of the queue even if the worker
            // has not taken a single one.
            const auto writer = [](const char* name) {
                const auto logger = getLogsystem()->getLogger(name);
                for (int i = 0; i < Messages; ++i) {
                    logger->info("{} {}", name, i);
                }
            };
            std::thread first(writer, "first");
            std::thread second(writer, "second");
            first.join();
            second.join();
        }),
        ExitedWithCode(0),
        ::testing::ResultOf([](const std::string& out) { return allLinesWellFormed(out, 2 * Messages); }, true));
}

// Makes standard output a pipe of one page, whose read end it returns. Text
// that stdio still holds for standard output goes first, so it cannot come
// after the log lines. An alarm bounds a scenario that hangs.
int redirectStandardOutputToAPagePipe()
{
    std::fflush(stdout);
    int pipeFds[2];
    // Exit code 2 tells a failed setup from a failed check, which gives 1.
    if (::pipe(pipeFds) != 0) {
        std::exit(2);
    }
    ::fcntl(pipeFds[1], F_SETPIPE_SZ, 4096);
    ::dup2(pipeFds[1], STDOUT_FILENO);
    ::close(pipeFds[1]);
    ::alarm(120);
    // The caller has to keep this end open as long as the worker may write: a write to a pipe
    // without a reader raises SIGPIPE, which would end the child. The write end now exists only as
    // standard output, so closing that gives the reader its end of file.
    return pipeFds[0];
}

// Standard output is a small pipe that nobody reads while the producer
// floods, so the worker is stuck on its first lines and the queue overruns.
// A blocking queue would never let the flood return.
[[noreturn]] void floodAStuckWorker(int messages)
{
    const int readEnd = redirectStandardOutputToAPagePipe();

    setLogsystem(std::make_unique<StdoutLogger>(spdlog::level::info));
    const auto logger = getLogsystem()->getLogger("flood");
    // A line such as "[12:34:56.789] [info] message 42" takes 33 bytes with its newline, so a pipe
    // of 4096 bytes holds about 120 of them before the worker blocks. With 20000 messages and 8192
    // places in the queue, more than 11000 must be overwritten.
    for (int i = 0; i < messages; ++i) {
        logger->info("message {}", i);
    }
    // Goes to standard error, which is still the stream the parent reads. It appears only if the
    // loop above came to its end with the worker stuck.
    std::fprintf(stderr, "flood returned\n");

    std::string received;
    // Has to run before the shutdown below, which joins the worker: without a reader the worker
    // would stay in its write and the join would not return.
    std::thread reader([&received, fd = readEnd] {
        char buffer[4096];
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
            received.append(buffer, static_cast<std::size_t>(n));
        }
    });
    spdlog::shutdown();
    std::fflush(stdout);
    ::close(STDOUT_FILENO);
    reader.join();
    // received is read without a lock, which is allowed because the reader thread has been joined.
    const std::size_t lines = occurrences(received, "\n");
    // The last '[' belongs to the level, not to the time stamp, so the comparison runs from there
    // to the end of the text, for example "[info] message 19999" and the newline. The newest
    // message must survive because a full queue gives up its oldest.
    const bool lastKept =
        received.size() >= 10 && received.compare(received.rfind('['), std::string::npos,
                                                  "[info] message " + std::to_string(messages - 1) + "\n") == 0;
    std::fprintf(stderr, "lines %s, last %s\n", lines < static_cast<std::size_t>(messages) ? "lost" : "all",
                 lastKept ? "kept" : "lost");
    std::exit(0);
}

TEST_F(LogsystemTest, FloodNeverBlocksTheProducerAndLosesTheOldest)
{
    EXPECT_EXIT(floodAStuckWorker(20000), ExitedWithCode(0),
                AllOf(HasSubstr("flood returned\n"), HasSubstr("lines lost, last kept\n")));
}

// A log system whose drain the scenario can call; installed like main does.
Orv::Log::StdoutLogger& installDrainableLogsystem()
{
    // The reference is taken before ownership passes to the process-wide log system, and is valid
    // only until that is replaced.
    auto owned = std::make_unique<StdoutLogger>(spdlog::level::info);
    StdoutLogger& logsystem = *owned;
    setLogsystem(std::move(owned));
    return logsystem;
}

TEST_F(LogsystemTest, DrainWritesEveryQueuedLineToAStandardOutputThatTakesThem)
{
    constexpr int Lines = 3000;
    EXPECT_EXIT(runLoggingChild([](ChildChecks& checks) {
                    StdoutLogger& logsystem = installDrainableLogsystem();
                    const auto logger = getLogsystem()->getLogger("drained");
                    for (int i = 0; i < Lines; ++i) {
                        logger->info("line {}", i);
                    }
                    // The 60 seconds are a limit, not a delay: drain returns once the worker has
                    // handled the marker's flush. Lines would be dropped only from 45 seconds on,
                    // three quarters of the bound.
                    const StdoutLogger::DrainResult result = logsystem.drain(std::chrono::seconds(60));
                    checks.expect(result.complete, "the worker got through the queue");
                    checks.expect(result.droppedLines == 0, "nothing was dropped");
                }),
                ExitedWithCode(0),
                AllOf(::testing::ResultOf([](const std::string& out) { return occurrences(out, "] [info] line "); },
                                          static_cast<std::size_t>(Lines)),
                      HasSubstr("] [info] line 2999\n")));
}

// Reads all that fd holds now, and no more: a worker stuck in its write may
// add a line once room is made.
std::string readPending(int fd)
{
    // Stays 0 if the ioctl fails, which gives an empty text instead of a read that could block.
    int pending = 0;
    ::ioctl(fd, FIONREAD, &pending);
    std::string text(static_cast<std::size_t>(pending), '\0');
    // A read may return less than asked for, so it is repeated until the announced number of bytes
    // is there.
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t count = ::read(fd, &text[done], text.size() - done);
        if (count <= 0) {
            break;
        }
        done += static_cast<std::size_t>(count);
    }
    return text;
}

// Standard output is a one-page pipe that nobody reads, or a reader takes a
// little of now and then. Drains a backlog of lines within bound, then
// tells on standard error whether the worker got through and whether every
// line is accounted for: written whole, or counted as dropped.
[[noreturn]] void drainIntoAPipe(bool slowReader, std::chrono::milliseconds bound)
{
    // Fewer lines than the queue has places, so none is overwritten and what is missing was lost
    // in the drain.
    constexpr std::size_t Lines = 3000;
    const int readEnd = redirectStandardOutputToAPagePipe();

    std::string received;
    std::atomic<bool> drained{false};
    std::thread reader;
    if (slowReader) {
        reader = std::thread([&received, &drained, fd = readEnd] {
            // At most 256 bytes every 10 ms are about 26 kB a second. The 3000 lines come to about
            // 95 kB and would take over 3.5 seconds, while a drain bound to 2 seconds stops
            // writing after 1.5.
            char chunk[256];
            for (ssize_t count = 1; count > 0;) {
                count = ::read(fd, chunk, sizeof chunk);
                // read returns -1 on an error, which would become a huge length if it were
                // converted to size_t as it is.
                received.append(chunk, static_cast<std::size_t>(std::max<ssize_t>(count, 0)));
                if (!drained) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));  // the reader's pace
                }
            }
        });
    }
    StdoutLogger& logsystem = installDrainableLogsystem();
    const auto logger = getLogsystem()->getLogger("backlog");
    for (std::size_t i = 0; i < Lines; ++i) {
        logger->info("line {}", i);
    }
    const StdoutLogger::DrainResult result = logsystem.drain(bound);
    // Lets the reader take the rest without its pauses, now that the drain has been measured.
    drained = true;
    if (slowReader) {
        ::close(STDOUT_FILENO);  // the worker is through: the reader reads on to the end
        reader.join();
    } else {
        // The worker may still sit in a write here, so standard output never reaches its end and
        // only what the pipe holds now can be read.
        received = readPending(readEnd);
    }
    // Lines are shorter than PIPE_BUF, so the pipe takes each one whole or not at all. With nobody
    // reading and 135 lines in the pipe, one is stuck in its write and 2864 wait with the marker:
    // 1 + 2865 - 1 = 2865 dropped, and 135 + 2865 = 3000.
    const std::size_t whole = occurrences(received, "\n");
    std::fprintf(stderr, "complete %s, dropped %s, accounted %s\n", result.complete ? "yes" : "no",
                 result.droppedLines > 0 ? "some" : "none", whole + result.droppedLines == Lines ? "yes" : "no");
    std::_Exit(0);  // a stuck worker cannot be joined
}

// The worker never leaves its write, so drain stops the output after 750 ms, gives up after the
// full second and reports the run as incomplete.
TEST_F(LogsystemTest, DrainGivesUpOnAStandardOutputThatTakesNothing)
{
    EXPECT_EXIT(drainIntoAPipe(false, std::chrono::seconds(1)), ExitedWithCode(0),
                HasSubstr("complete no, dropped some, accounted yes\n"));
}

TEST_F(LogsystemTest, DrainDropsWhatASlowStandardOutputCannotTakeInTime)
{
    // The last quarter of the bound lets the worker finish its write and drop
    // the rest, even on a loaded machine.
    EXPECT_EXIT(drainIntoAPipe(true, std::chrono::seconds(2)), ExitedWithCode(0),
                HasSubstr("complete yes, dropped some, accounted yes\n"));
}

// The name rule on a real class: header file name, "::", qualified class name.
TEST_F(LogsystemTest, ComponentFetchesTheLoggerOfItsName)
{
    EXPECT_EXIT(runLoggingChild([](ChildChecks& checks) {
                    // Installed before the component is made, so that a logger fetched during its
                    // construction comes from here and not from the fallback.
                    setLogsystem(std::make_unique<StdoutLogger>(spdlog::level::info));
                    const Orv::Testing::NamedComponent component;
                    // The macro stands in the class body, so __FILE__ is the header's path there
                    // and not the path of this test.
                    const std::string name = "named_component.h::Orv::Testing::NamedComponent";
                    checks.expect(component._ORVELMACRO_loggerName() == name, "the name follows the rule");
                    checks.expect(component.logger() == spdlog::get(name), "the logger is registered under it");
                }),
                ExitedWithCode(0), Not(HasSubstr("check failed")));
}

// One row of the name rule: the two inputs and the expected loggerName. name becomes the suffix of
// the test's name, so it must be unique and consist of letters and digits.
struct NameCase {
    const char* name;
    std::string headerPath;
    std::string lambdaName;
    std::string loggerName;
};

class LoggerNameRuleTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(LoggerNameRuleTest, KeepsTheFileNameAndCutsTheLambda)
{
    EXPECT_EQ(Orv::Log::composeLoggerName(GetParam().headerPath, GetParam().lambdaName), GetParam().loggerName);
}

// The first row goes from "../a/b/c.h" to "c.h", then to "c.h::N::C::<lambda()>", and is cut to
// "c.h::N::C". Without a slash find_last_of gives npos, and npos + 1 wraps to 0, which keeps the
// whole path. Without the lambda marker find gives npos and substr cuts nothing.
INSTANTIATE_TEST_SUITE_P(Rule, LoggerNameRuleTest,
                         ::testing::Values(NameCase{"RelativePath", "../a/b/c.h", "N::C::<lambda()>", "c.h::N::C"},
                                           NameCase{"BareFileName", "c.h", "C::<lambda()>", "c.h::C"},
                                           NameCase{"NoLambdaName", "../a/c.h", "", "c.h"},
                                           NameCase{"NoLambdaMarker", "../a/c.h", "N::C", "c.h::N::C"}),
                         [](const ::testing::TestParamInfo<NameCase>& testCase) {
                             return std::string(testCase.param.name);
                         });

}  // namespace
