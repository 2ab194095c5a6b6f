#include <chrono>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <spdlog/common.h>

#include "orv/cpp_utils/assert_handler.h"
#include "orv/logging/logsystem.h"
#include "orv/logging/stdout_logger.h"

#include "bus_error_handler.h"
#include "fatal_error.h"
#include "signal_listener.h"
#include "standard_streams.h"
#include "tarquel_app.h"

namespace {

// How long the end of the program waits for standard output to take the log.
constexpr std::chrono::milliseconds LogDrainBound{1000};

// Guards g_app and g_pendingSignals. Lock order: g_appMutex, then the
// application's exit mutex.
std::mutex g_appMutex;
std::unique_ptr<Orv::Utils::TARQUELApplication> g_app;
// Signals that came before the application was stored; they take effect as
// soon as it is, like a signal that waits for the construction to end.
std::vector<int> g_pendingSignals;

void configureAssertHandler()
{
    Orv::CppUtil::AssertHandler* handler = Orv::CppUtil::AssertHandler::instance();
    handler->setOutputHandler(Orv::Utils::printFatalError);
    handler->setStacktraceProvider([] { return std::string("TARQUEL - no stack unwinding implemented."); });
    handler->setAbortOnFailure(true);
}

// Runs on the signal listener's thread, never in signal context, so it may
// wait for the construction that holds g_appMutex.
void signalHandler(int signum)
{
    std::lock_guard<std::mutex> lock(g_appMutex);
    if (g_app) {
        g_app->handleSignal(signum);
    } else {
        g_pendingSignals.push_back(signum);
    }
}

void constructApplication(int argc, char** argv)
{
    std::lock_guard<std::mutex> lock(g_appMutex);
    g_app = std::make_unique<Orv::Utils::TARQUELApplication>(argc, argv);
    for (const int signum : g_pendingSignals) {
        g_app->handleSignal(signum);
    }
    g_pendingSignals.clear();
}

// The emulator's threads are joined here, before static destruction takes
// the log system away from them. g_app is emptied first, so a signal during
// the teardown finds no application.
void destroyApplication()
{
    std::unique_ptr<Orv::Utils::TARQUELApplication> app;
    {
        std::lock_guard<std::mutex> lock(g_appMutex);
        app = std::move(g_app);
    }
    app.reset();
}

int runApplication(int argc, char** argv)
{
    try {
        constructApplication(argc, argv);
    } catch (const std::exception& error) {
        Orv::Utils::printFatalError(error.what());
        return EXIT_FAILURE;
    }
    const int status = g_app->doApplication();
    destroyApplication();
    return status;
}

// Every return from main comes here, once nothing logs any more. A
// standard output that nobody reads, or reads slowly, must neither hold up
// the exit nor lose the log silently. A log worker stuck in its write would
// hang the static destruction that joins it, so the process then ends
// without it: the devices are closed by now.
int endLogging(Orv::Log::StdoutLogger& logsystem, int status)
{
    const Orv::Log::StdoutLogger::DrainResult drained = logsystem.drain(LogDrainBound);
    if (drained.droppedLines != 0) {
        Orv::Utils::writeToStandardError(std::to_string(drained.droppedLines) +
                                         " log line(s) dropped: standard output did not take them");
    }
    if (!drained.complete) {
        std::_Exit(status);
    }
    return status;
}

}  // namespace

int main(int argc, char** argv)
{
    try {
        Orv::Utils::prepareStandardStreams();  // before anything is opened
    } catch (const std::exception& error) {
        Orv::Utils::printFatalError(error.what());
        return EXIT_FAILURE;
    }
    configureAssertHandler();
    Orv::Utils::installBusErrorHandler();
    // A data FIFO whose reader has gone must fail the write, not kill the process.
    std::signal(SIGPIPE, SIG_IGN);
    const Orv::Utils::SignalListener signalListener(signalHandler);
    auto logsystem = std::make_unique<Orv::Log::StdoutLogger>(spdlog::level::info);
    Orv::Log::StdoutLogger& log = *logsystem;  // owned by the log system until static destruction
    Orv::Log::setLogsystem(std::move(logsystem));
    return endLogging(log, runApplication(argc, argv));
}
