#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "emulator_e2e_test.h"

// The end-to-end fixture with what the stress tests add: a table writer that
// runs beside the test on a thread of its own, the route events that the
// emulator logged, and deadlines that allow for the sanitizer builds.
class StressTest : public EmulatorE2eTest {
protected:
    // Sanitizers slow the emulator several times over; a deadline only
    // bounds a hung test, it does not measure speed.
    static std::chrono::milliseconds deadline(std::chrono::milliseconds plain);

    // Calls step repeatedly, as fast as it returns, until stopWriter() or
    // the end of the test; a failure inside step is a test failure.
    void startWriter(std::function<void()> step);
    void stopWriter();
    void TearDown() override;

    // Sends the signal and waits at most the deadline for the end: exit
    // status 0 and the exit line logged at most once. A signal that comes
    // before the main thread waits for it ends the program without that
    // line; changes that the monitor thread finds until it is stopped are
    // logged after it.
    void expectOrderlyEndAfter(int signum, std::chrono::milliseconds timeout);
    bool loggedExit() const;
    // For tables at rest: the exit line logged, and nothing after it.
    void expectExitLineLast() const;

    // Waits until tarquel holds the file open.
    bool waitForOpenFile(const std::string& path, std::chrono::milliseconds timeout) const;

    // The CPU-route lines of the log in order: true for an added route,
    // false for a removed one, per TSIIDX and PID.
    std::map<std::pair<uint32_t, uint32_t>, std::vector<bool>> routeEventsInLog() const;

private:
    std::atomic<bool> m_StopWriter{false};
    std::thread m_Writer;
};
