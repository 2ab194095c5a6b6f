/*
 * Drives a real tarquel process for the end-to-end tests, filling in the fixture's data path and
 * TSIIDX numbering on the way to the process object. A test starts the process, changes the tables
 * before or after that, and then polls the data file's size or the log for progress. It ends
 * through stopWith() or stopDroppingARecordOf(), which both judge the log tail that
 * stopAndTakeLogTail() hands back.
 */
#include "emulator_e2e_test.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include <gmock/gmock.h>

#include "orv/testing/tarquel_readiness.h"
#include "orv/testsupport/child_process.h"
#include "orv/testsupport/wait_until.h"

#include "app_test_support.h"

void EmulatorE2eTest::SetUp()
{
    ASSERT_FALSE(tarquelBinary().empty()) << "TARQUEL_BIN not set";
}

std::string EmulatorE2eTest::tarquelBinary()
{
    // getenv gives null for an unset variable, from which no std::string may be built; the empty
    // string stands for it and makes SetUp() fail.
    const char* path = std::getenv("TARQUEL_BIN");
    return path != nullptr ? path : "";
}

std::string EmulatorE2eTest::pair(const std::string& uri, const std::string& path)
{
    return Orv::Testing::TarquelProcess::pair(uri, path);
}

std::string EmulatorE2eTest::uriOf(uint32_t input)
{
    return Orv::Testing::TarquelProcess::uriOf(input);
}

std::string EmulatorE2eTest::writeTs(const std::string& name, uint64_t packets,
                                     const Orv::Tools::TsGeneratorConfig& config)
{
    const std::string path = m_Dir.file(name);
    Orv::Tools::TsGenerator(config).writeFile(path, packets);
    return path;
}

void EmulatorE2eTest::start(const std::vector<std::string>& args)
{
    m_Tarquel.start(m_Data, args);
}

void EmulatorE2eTest::startReady(const std::vector<std::string>& args)
{
    // A failed ASSERT leaves only this function, not the test that called it.
    ASSERT_TRUE(m_Tarquel.startUntilReady(m_Data, args)) << m_Tarquel.standardError();
}

int EmulatorE2eTest::threadCount() const
{
    return Orv::Testing::threadCount(m_Tarquel.pid());
}

void EmulatorE2eTest::addInput(uint32_t input)
{
    m_Tarquel.addInput(input, tsiidxOf(input));
}

void EmulatorE2eTest::removeInput(uint32_t input)
{
    m_Tarquel.removeInput(input);
}

uint32_t EmulatorE2eTest::addRoute(uint32_t input, uint32_t pid)
{
    m_Tarquel.addRoute(m_NextRouteEntry, tsiidxOf(input), pid);
    // Entries count up from 0 and are not reused after removeRoute(), so a returned number stays
    // unique within a test.
    return m_NextRouteEntry++;
}

void EmulatorE2eTest::removeRoute(uint32_t entry)
{
    m_Tarquel.removeRoute(entry);
}

uint64_t EmulatorE2eTest::recordsWritten() const
{
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(m_Data, error);
    // A file that can't be sized, such as one not yet created, counts as 0 records; the division
    // leaves out a record still being written.
    return error ? 0 : size / Orv::Tools::PktioRecordCheck::RecordSize;
}

bool EmulatorE2eTest::waitForRecords(uint64_t count) const
{
    return Orv::Testing::waitUntil([&] { return recordsWritten() >= count; });
}

bool EmulatorE2eTest::waitForOutput(const std::string& text, std::chrono::milliseconds timeout) const
{
    return m_Tarquel.waitForOutput(text, 1, timeout);
}

void EmulatorE2eTest::stopWith(int signum)
{
    EXPECT_EQ(stopAndTakeLogTail(signum), "");
}

void EmulatorE2eTest::stopDroppingARecordOf(uint32_t input)
{
    const std::string tail = stopAndTakeLogTail(SIGTERM);
    EXPECT_THAT(tail, ::testing::StartsWith("["));
    EXPECT_THAT(tail, ::testing::HasSubstr("] [warning] Dropped 1 record(s) of TSIIDX " +
                                           std::to_string(tsiidxOf(input)) + ": "));
    // With the leading bracket checked above, a single newline means the warning is the only line
    // after the exit line.
    EXPECT_EQ(std::count(tail.begin(), tail.end(), '\n'), 1) << tail;
}

std::string EmulatorE2eTest::stopAndTakeLogTail(int signum)
{
    const std::string exitLine = "] [info] Application exit has been signaled...\n";
    m_Tarquel.signal(signum);
    const std::optional<int> status = m_Tarquel.waitForExit();
    EXPECT_TRUE(status.has_value()) << "tarquel did not end";
    // EXPECT doesn't return, so this keeps the empty optional from being dereferenced below.
    if (!status) {
        return "";
    }
    EXPECT_EQ(Orv::Testing::exitCodeOf(*status), 0) << m_Tarquel.standardError();
    EXPECT_EQ(m_Tarquel.standardError(), Orv::Testing::signalMessage(signum));
    const std::string log = m_Tarquel.standardOutput();
    // The pattern starts after the timestamp, which varies, and includes the newline, so the tail
    // begins at the next line's bracket or is empty.
    const size_t exit = log.rfind(exitLine);
    EXPECT_NE(exit, std::string::npos) << log;
    return exit == std::string::npos ? "" : log.substr(exit + exitLine.size());
}

Packets routedPackets(const std::string& tsPath, uint32_t pid)
{
    return Orv::Tools::PktioRecordCheck::routedPackets(tsPath, {pid});
}
