#include "emulator_e2e_test.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include <gmock/gmock.h>

#include "orv/tools/test_support.h"

#include "app_test_support.h"

namespace {

// ThreadSanitizer runs a thread of its own in every process it watches.
#if defined(__SANITIZE_THREAD__)
constexpr int SanitizerThreads = 1;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr int SanitizerThreads = 1;
#else
constexpr int SanitizerThreads = 0;
#endif
#else
constexpr int SanitizerThreads = 0;
#endif

// Main thread, signal listener, log worker and, once set up, the monitor thread.
constexpr int ReadyThreads = 4 + SanitizerThreads;

}  // namespace

void EmulatorE2eTest::SetUp()
{
    ASSERT_FALSE(tarquelBinary().empty()) << "TARQUEL_BIN not set";
}

void EmulatorE2eTest::TearDown()
{
    m_Tarquel.reset();
}

std::string EmulatorE2eTest::tarquelBinary()
{
    const char* path = std::getenv("TARQUEL_BIN");
    return path != nullptr ? path : "";
}

std::string EmulatorE2eTest::pair(const std::string& uri, const std::string& path)
{
    return "--file_uri_pair=" + uri + " " + path;
}

std::string EmulatorE2eTest::uriOf(uint32_t input)
{
    return "udp://239.1.1." + std::to_string(input) + ":" + std::to_string(1000 + input);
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
    std::vector<std::string> argv = {tarquelBinary(), "-t", m_Tsio.path(), "-r", m_Router.path(), "-P", m_Data};
    argv.insert(argv.end(), args.begin(), args.end());
    m_Tarquel = std::make_unique<Orv::Tools::ChildProcess>(argv);
}

void EmulatorE2eTest::startReady(const std::vector<std::string>& args)
{
    start(args);
    ASSERT_TRUE(Orv::Tools::waitUntil([this] {
        return (threadCount() >= ReadyThreads && AppTestSupport::mainThreadWaitsInFutex(m_Tarquel->pid())) ||
               !m_Tarquel->running();
    }));
    ASSERT_TRUE(m_Tarquel->running()) << m_Tarquel->standardError();
}

int EmulatorE2eTest::threadCount() const
{
    return AppTestSupport::threadCount(m_Tarquel->pid());
}

void EmulatorE2eTest::addInput(uint32_t input)
{
    m_Tsio.writeIpLutEntry(
        input, Orv::Drivers::Vek::IpInEntry(tsiidxOf(input), "239.1.1." + std::to_string(input), 1000 + input));
}

void EmulatorE2eTest::removeInput(uint32_t input)
{
    m_Tsio.writeIpLutEntry(input, Orv::Drivers::Vek::IpInEntry());
}

uint32_t EmulatorE2eTest::addRoute(uint32_t input, uint32_t pid)
{
    m_Router.writePidLutEntry(m_NextRouteEntry, Orv::Drivers::Vek::PidLutEntry(tsiidxOf(input), pid, 1, false, true));
    return m_NextRouteEntry++;
}

void EmulatorE2eTest::removeRoute(uint32_t entry)
{
    m_Router.writePidLutEntry(entry, Orv::Drivers::Vek::PidLutEntry());
}

uint64_t EmulatorE2eTest::recordsWritten() const
{
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(m_Data, error);
    return error ? 0 : size / Orv::Tools::PktioRecordCheck::RecordSize;
}

bool EmulatorE2eTest::waitForRecords(uint64_t count) const
{
    return Orv::Tools::waitUntil([&] { return recordsWritten() >= count; });
}

bool EmulatorE2eTest::waitForOutput(const std::string& text) const
{
    const auto found = [&] { return m_Tarquel->standardOutput().find(text) != std::string::npos; };
    Orv::Tools::waitUntil([&] { return found() || !m_Tarquel->running(); });
    return found();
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
    EXPECT_EQ(std::count(tail.begin(), tail.end(), '\n'), 1) << tail;
}

std::string EmulatorE2eTest::stopAndTakeLogTail(int signum)
{
    const std::string exitLine = "] [info] Application exit has been signaled...\n";
    m_Tarquel->signal(signum);
    const std::optional<int> status = m_Tarquel->waitForExit();
    EXPECT_TRUE(status.has_value()) << "tarquel did not end";
    if (!status) {
        return "";
    }
    EXPECT_EQ(Orv::Tools::exitCodeOf(*status), 0) << m_Tarquel->standardError();
    EXPECT_EQ(m_Tarquel->standardError(), AppTestSupport::signalMessage(signum));
    const std::string log = m_Tarquel->standardOutput();
    const size_t exit = log.rfind(exitLine);
    EXPECT_NE(exit, std::string::npos) << log;
    return exit == std::string::npos ? "" : log.substr(exit + exitLine.size());
}

Packets routedPackets(const std::string& tsPath, uint32_t pid)
{
    return Orv::Tools::PktioRecordCheck::routedPackets(tsPath, {pid});
}
