#include "tarquel_app.h"

#include <csignal>
#include <iostream>
#include <utility>

#include <spdlog/spdlog.h>

#include "orv/cpp_utils/errors.h"
#include "orv/logging/logsystem.h"
#include "orv/userspace_drivers/drivers/vek/vek_platform.h"
#include "orv/userspace_drivers/interfaces/pci/pciif.h"

#include "command_line_checks.h"
#include "fatal_error.h"
#include "fpga_monitoring/iplut_monitor.h"
#include "fpga_monitoring/pidlut_monitor.h"

namespace Orv::Utils {

namespace {

constexpr const char* ProgramName = "tarquel";
constexpr const char* Description = "tarquel (VEK Transport stream FPGA Emulator).\n"
                                    "Emulates the software connected data paths of the FPGA by snooping\n"
                                    "changes in the memory mapped control devices of the FPGA.";
constexpr const char* FileUriPairOption = "file_uri_pair";

// Every occurrence whole, in command-line order: its value splits at commas.
std::vector<std::string> fileUriPairsOf(const cxxopts::ParseResult& result)
{
    std::vector<std::string> pairs;
    for (const cxxopts::KeyValue& argument : result.arguments()) {
        if (argument.key() == FileUriPairOption) {
            pairs.push_back(argument.value());
        }
    }
    return pairs;
}

std::string quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

}  // namespace

TARQUELApplication::TARQUELApplication(int argc, char** argv)
    : m_Logger(Orv::Log::getLogsystem()->getLogger(_ORVELMACRO_loggerName()))
{
    cxxopts::Options options = createOptions();
    try {
        const cxxopts::ParseResult result = parseArguments(options, argc, argv);
        if (helpRequested(result)) {
            printUsage(options, std::cout);
        } else {
            setupApplication(result);
        }
    } catch (const cxxopts::exceptions::exception& error) {
        reportUsageError(options, error);
    } catch (const Orv::CppUtil::InitializationError& error) {
        reportUsageError(options, error);
    }
}

TARQUELApplication::~TARQUELApplication()
{
    SPDLOG_LOGGER_CALL(m_Logger, spdlog::level::debug, "Destroy TARQUELApplication");
}

int TARQUELApplication::doApplication()
{
    std::unique_lock<std::mutex> lock(m_ExitMutex);
    if (m_ExitSignaled) {
        return 0;
    }
    m_ExitCondition.wait(lock, [this] { return m_ExitSignaled; });
    SPDLOG_LOGGER_CALL(m_Logger, spdlog::level::info, "Application exit has been signaled...");
    return 0;
}

void TARQUELApplication::handleSignal(int signum)
{
    writeToStandardError(signum == SIGINT ? "\nReceived signal SIGINT" : "\nReceived signal SIGTERM");
    std::lock_guard<std::mutex> lock(m_ExitMutex);
    m_ExitSignaled = true;
    m_ExitCondition.notify_one();
}

cxxopts::Options TARQUELApplication::createOptions()
{
    cxxopts::Options options(ProgramName, Description);
    addOptions(options);
    return options;
}

void TARQUELApplication::addOptions(cxxopts::Options& options)
{
    namespace Vek = Orv::Drivers::Vek;
    cxxopts::OptionAdder add = options.add_options();
    add("r,router_dev", "Device or file, which represents the device holding the pidlut, pidmap etc.",
        cxxopts::value<std::string>()->default_value(Vek::getDefaultRouterDevicePath()), "");
    add("t,tsio_dev", "Device or file, which represents the device holding the iplut, tsimap etc.",
        cxxopts::value<std::string>()->default_value(Vek::getDefaultTsioDevicePath()), "");
    add("p,pktioctrl_dev",
        "Device or file, which represents the device holding the control registers for the pktio functionality.",
        cxxopts::value<std::string>()->default_value(Vek::getDefaultPktioCtrlDevicePath()), "");
    add("P,pktiodata_dev",
        "Device or file, which represents the which the ZOZERIR can write the streamed VEK headered TS packets to.",
        cxxopts::value<std::string>()->default_value(Vek::getDefaultPktioDataDevicePath()), "");
    add("f,file_uri_pair",
        "Configuration string, which links a VEK input URI to a arbitrary file, containing MPEG-2 transport stream "
        "packets of 188 bytes size. Must conform to format [URI PATH]. A minimum of 1 of these options are required.",
        cxxopts::value<std::vector<std::string>>()->implicit_value(""), "");
    add("h,help", "Displays this help text.", cxxopts::value<std::string>()->implicit_value("implicit"), "");
    add("m,pcrmode", "If given, the transport stream files, will be streamed by the rate of the PCR.",
        cxxopts::value<std::string>()->implicit_value("true"), "");
}

bool TARQUELApplication::helpRequested(const cxxopts::ParseResult& result)
{
    return result.count("help") != 0;
}

void TARQUELApplication::printUsage(cxxopts::Options& options, std::ostream& stream)
{
    stream << options.help() << std::endl;
    m_ExitSignaled = true;
}

void TARQUELApplication::reportUsageError(cxxopts::Options& options, const std::exception& error)
{
    std::cerr << error.what() << std::endl;
    printUsage(options, std::cerr);
}

// Runs under g_appMutex; the monitor thread starts in the last step.
void TARQUELApplication::setupApplication(const cxxopts::ParseResult& result)
{
    SPDLOG_LOGGER_CALL(m_Logger, spdlog::level::info, "Starting the tarquel application");
    if (result.count(FileUriPairOption) == 0) {
        throw Orv::CppUtil::InitializationError("No file/URI pairs given via the -f/--file_uri_pair option.", __FILE__,
                                                __LINE__);  // the line is part of the message; a test pins it
    }
    const UriFileList list = parseFileUriPairs(fileUriPairsOf(result));
    logSettings(result, list);
    const StreamMode mode = result.count("pcrmode") != 0 ? StreamMode::PCRRate : StreamMode::MaxRate;
    checkDataDevicePath(result, list);
    auto tsioDevice = std::make_shared<Orv::Pci::PciIf>(
        result["tsio_dev"].as<std::string>(), static_cast<int32_t>(Orv::Drivers::Vek::getTsioDeviceMemSize()), 0);
    auto routerDevice = std::make_shared<Orv::Pci::PciIf>(
        result["router_dev"].as<std::string>(), static_cast<int32_t>(Orv::Drivers::Vek::getRouterDeviceMemSize()), 0);
    // Each object is built after what it refers to: the dispatcher before the
    // manager that writes through it, the manager before the monitors that
    // report to it. A data device that cannot be opened is no error here: it
    // shows as the dispatcher's IOError at the first record.
    m_PacketDispatcher = std::make_unique<PacketDispatcher>(result["pktiodata_dev"].as<std::string>());
    m_PktioStreamManager = std::make_unique<PktioStreamManager>(*m_PacketDispatcher, mode, list);

    // Moving the devices in leaves each monitor the only holder of its
    // device, which stays mapped exactly as long as the monitor lives.
    std::vector<std::unique_ptr<LutMonitor>> lutMonitors;
    lutMonitors.push_back(std::make_unique<IpLutMonitor>(std::move(tsioDevice), *m_PktioStreamManager));
    lutMonitors.push_back(std::make_unique<PidLutMonitor>(std::move(routerDevice), *m_PktioStreamManager));
    m_FPGAMonitor = std::make_unique<FPGAMonitor>(std::move(lutMonitors), exitWithFatalError);
}

namespace {

// Only the blank separates; every blank closes a token, so two blanks give an
// empty token and the pair is refused. An empty entry has no token at all.
// No other character separates: a URI and a path joined by a tab are one
// token, and refused as well.
std::vector<std::string> splitAtBlanks(const std::string& entry)
{
    std::vector<std::string> tokens;
    if (entry.empty()) {
        return tokens;
    }
    tokens.emplace_back();
    for (const char c : entry) {
        if (c == ' ') {
            tokens.emplace_back();
        } else {
            tokens.back() += c;
        }
    }
    return tokens;
}

}  // namespace

// All or nothing: the first bad entry ends the conversion. The URI is kept as
// given, neither parsed nor normalised: the stream manager matches it byte for
// byte against the URIs that the IP table monitor composes.
UriFileList TARQUELApplication::parseFileUriPairs(const std::vector<std::string>& pairs)
{
    UriFileList list;
    for (const std::string& pair : pairs) {
        const std::vector<std::string> tokens = splitAtBlanks(pair);
        if (tokens.size() != 2) {
            throw Orv::CppUtil::InitializationError("Invalid formatted URI/file pair " + quoted(pair) + ". ", __FILE__,
                                                    __LINE__);  // the line is part of the message; a test pins it
        }
        // A repeated URI is refused even with the same path: one of the two
        // entries is the user's mistake, and which one cannot be known.
        if (list.count(tokens[0]) != 0) {
            throw Orv::CppUtil::InitializationError("Rendundant URI in URI/file pair " + quoted(pair) + ". ", __FILE__,
                                                    __LINE__);  // the line is part of the message; a test pins it
        }
        list.emplace(tokens[0], tokens[1]);
    }
    return list;
}

// Every argument is measured before cxxopts sees any, so that an absurd one
// is refused as such, whatever cxxopts would make of its text.
cxxopts::ParseResult TARQUELApplication::parseArguments(cxxopts::Options& options, int argc, char** argv)
{
    refuseOverlongArguments(argc, argv);
    return options.parse(argc, argv);
}

// The dispatcher empties the data device when it opens it: a data path that
// names a control device or a TS file of the list would destroy that file,
// and a mapped control device cut short ends the process with SIGBUS. The
// control device of -p is never opened, and its default is the data device's.
void TARQUELApplication::checkDataDevicePath(const cxxopts::ParseResult& result, const UriFileList& list)
{
    std::vector<OptionPath> inputs = {{"-t/--tsio_dev", result["tsio_dev"].as<std::string>()},
                                      {"-r/--router_dev", result["router_dev"].as<std::string>()}};
    for (const auto& entry : list) {
        inputs.push_back({"-f/--file_uri_pair", entry.second});
    }
    refuseOutputOverInput({"-P/--pktiodata_dev", result["pktiodata_dev"].as<std::string>()}, inputs);
}

void TARQUELApplication::logSettings(const cxxopts::ParseResult& result, const UriFileList& list)
{
    const bool pcrMode = result.count("pcrmode") != 0;
    SPDLOG_LOGGER_CALL(m_Logger, spdlog::level::debug, "Given path to router device {}",
                       result["router_dev"].as<std::string>());
    SPDLOG_LOGGER_CALL(m_Logger, spdlog::level::debug, "Given path to tsio device {}",
                       result["tsio_dev"].as<std::string>());
    SPDLOG_LOGGER_CALL(m_Logger, spdlog::level::debug, "Given path to pktio_ctrl device {}",
                       result["pktioctrl_dev"].as<std::string>());
    SPDLOG_LOGGER_CALL(m_Logger, spdlog::level::debug, "Given path to pktio_data device {}",
                       result["pktiodata_dev"].as<std::string>());
    SPDLOG_LOGGER_CALL(m_Logger, spdlog::level::debug, "Stream mode is set to: {}",
                       pcrMode ? "\nPCR RATE ADAPTION\n" : "\nMAXIMUM RATE ADAPTION\n");
    for (const auto& entry : list) {
        SPDLOG_LOGGER_CALL(m_Logger, spdlog::level::debug, "Given URI to file mapping: {}", quoted(entry.second));
    }
}

}  // namespace Orv::Utils
