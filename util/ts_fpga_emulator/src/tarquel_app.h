#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include <cxxopts.hpp>
#include <spdlog/logger.h>

#include "orv/logging/logger_name.h"

#include "fpga_monitoring/fpga_monitor.h"
#include "tspacket_streaming/packet_dispatcher.h"
#include "tspacket_streaming/pktio_stream_manager.h"

namespace Orv::Utils {

// The running emulator: parses the command line and, unless help was asked
// for, maps the two control devices, opens the packet-I/O data device and
// builds the stream manager, the table monitors and the monitor thread. Then
// the main thread waits in doApplication() until a signal ends it.
//
// Option errors and initialisation errors are reported on standard error with
// the usage text and leave the application constructed, with the exit already
// signaled. Every other error (a device that cannot be opened or mapped, for
// one) leaves the constructor, with everything built so far torn down again.
//
// Destruction stops the monitor thread, then every stream thread, then closes
// the data device: each caller's thread ends before what it calls goes.
class TARQUELApplication {
public:
    // Runs on the main thread, before any signal can reach the application.
    TARQUELApplication(int argc, char** argv);
    virtual ~TARQUELApplication();

    TARQUELApplication(const TARQUELApplication&) = delete;
    TARQUELApplication& operator=(const TARQUELApplication&) = delete;

    // Blocks until the exit is signaled; always returns 0.
    virtual int doApplication();
    // For SIGINT or SIGTERM, from any thread; takes the exit mutex.
    virtual void handleSignal(int signum);

private:
    cxxopts::Options createOptions();
    // Throws cxxopts' parsing error for an argument of unreasonable length.
    static cxxopts::ParseResult parseArguments(cxxopts::Options& options, int argc, char** argv);
    void addOptions(cxxopts::Options& options);
    bool helpRequested(const cxxopts::ParseResult& result);
    // Takes no lock: runs only inside the constructor.
    void printUsage(cxxopts::Options& options, std::ostream& stream);
    void reportUsageError(cxxopts::Options& options, const std::exception& error);
    UriFileList parseFileUriPairs(const std::vector<std::string>& pairs);
    void setupApplication(const cxxopts::ParseResult& result);
    void logSettings(const cxxopts::ParseResult& result, const UriFileList& list);
    // Throws Orv::CppUtil::InvalidArgumentError, before anything is opened,
    // when the data device is a control device or a TS file of the list.
    static void checkDataDevicePath(const cxxopts::ParseResult& result, const UriFileList& list);

    ORVEL_DECLARE_LOGGER_NAME;
    std::shared_ptr<spdlog::logger> m_Logger;
    std::mutex m_ExitMutex;
    std::condition_variable m_ExitCondition;
    bool m_ExitSignaled = false;
    // Declared in the reverse of the teardown order.
    std::unique_ptr<PacketDispatcher> m_PacketDispatcher;
    std::unique_ptr<PktioStreamManager> m_PktioStreamManager;
    std::unique_ptr<FPGAMonitor> m_FPGAMonitor;
};

}  // namespace Orv::Utils
