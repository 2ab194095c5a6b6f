#pragma once

#include <chrono>
#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "orv/testing/tarquel_process.h"
#include "orv/testsupport/temp_directory.h"
#include "orv/tools/pktio_record_check.h"
#include "orv/tools/ts_generator.h"

using Packets = std::vector<Orv::Tools::PktioRecordCheck::Packet>;

// The real tarquel binary (TARQUEL_BIN) as the tests drive it: one
// Orv::Testing::TarquelProcess on a data path in the test's directory, with
// the tests' conventions for TSIIDX and route entries and the expectations
// of an orderly end. The process is killed and reaped with the fixture if a
// test left it running.
class EmulatorE2eTest : public ::testing::Test {
protected:
    void SetUp() override;

    static std::string tarquelBinary();
    static std::string pair(const std::string& uri, const std::string& path);
    static std::string uriOf(uint32_t input);

    // A generated TS file in the test's directory.
    std::string writeTs(const std::string& name, uint64_t packets,
                        const Orv::Tools::TsGeneratorConfig& config = Orv::Tools::TsGeneratorConfig{});

    // tarquel with the fixture's devices and data path, then args.
    void start(const std::vector<std::string>& args);
    // Until the monitor thread runs and the main thread waits for the exit
    // signal, so that a signal ends it with the exit line.
    void startReady(const std::vector<std::string>& args);
    int threadCount() const;

    // Input n has TSIIDX 10 + n.
    void addInput(uint32_t input);
    void removeInput(uint32_t input);
    // CPU routes use PID LUT entries from 0 on, one per call.
    uint32_t addRoute(uint32_t input, uint32_t pid);
    void removeRoute(uint32_t entry);
    static uint32_t tsiidxOf(uint32_t input) { return 10 + input; }

    uint64_t recordsWritten() const;
    bool waitForRecords(uint64_t count) const;
    // Waits for the stdout of tarquel to hold text; false when it ended without.
    bool waitForOutput(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

    // Sends the signal and expects the orderly end: its message on standard
    // error, the exit line last in the log, exit status 0.
    void stopWith(int signum = SIGTERM);
    // The same, for a stream whose data device never took its last record:
    // the exit line is followed by the warning that it was dropped.
    void stopDroppingARecordOf(uint32_t input);

    // Sends the signal, expects status 0 and the signal's message, and returns
    // what the log holds after the exit line.
    std::string stopAndTakeLogTail(int signum);

    Orv::Testing::TempDirectory m_Dir;
    std::string m_Data = m_Dir.file("pktio");
    Orv::Testing::TarquelProcess m_Tarquel{tarquelBinary()};  // after the directory: ends before its files go
    uint32_t m_NextRouteEntry = 0;
};

// The routed packets of a TS file, as tarquel must write them.
Packets routedPackets(const std::string& tsPath, uint32_t pid);
