#include <csignal>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <spdlog/common.h>

#include "orv/cpp_utils/assert_handler.h"
#include "orv/logging/logsystem.h"
#include "orv/logging/stdout_logger.h"

#include "fatal_error.h"
#include "signal_listener.h"
#include "tarquel_app.h"

namespace {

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

}  // namespace

int main(int argc, char** argv)
{
    configureAssertHandler();
    // A data FIFO whose reader has gone must fail the write, not kill the process.
    std::signal(SIGPIPE, SIG_IGN);
    const Orv::Utils::SignalListener signalListener(signalHandler);
    Orv::Log::setLogsystem(std::make_unique<Orv::Log::StdoutLogger>(spdlog::level::info));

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
