/*
 * Implements a command that prints FPGA tables as text. The table list drives everything: it
 * supplies the names for the help and the error text, the device each table lives on and the
 * function that prints it. The command parses its options, picks the tables, maps a device when a
 * table first needs it and prints a heading and the entries. Failures travel as exceptions up to
 * runTableDumpCommand, which turns them into a message and an exit code.
 */
#include "table_dump_command.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <cxxopts.hpp>

#include "orv/userspace_drivers/drivers/vek/ts/diag/iplut_diag.h"
#include "orv/userspace_drivers/drivers/vek/ts/diag/pidlut_diag.h"
#include "orv/userspace_drivers/drivers/vek/vek_platform.h"
#include "orv/userspace_drivers/interfaces/pci/pciif.h"

namespace {

namespace Vek = Orv::Drivers::Vek;
using Orv::Drivers::IMemIf;

const char* const Program = "vek_dump_tables";

enum class Device { Tsio, Router };

// One table as the command lists it: whole, except the O-PID MAP's reserved
// entry 0.
struct Table {
    // The name given to --table, also shown in the help and in the error for an unknown name.
    const char* option;
    const char* heading;
    Device device;
    // One signature for all tables so that the command can call them alike; tables without a
    // second bank ignore otherBank.
    std::function<void(IMemIf&, bool all, bool otherBank, std::ostream&)> dump;
};

// In the order they are listed, the TS input/output device's first.
const std::vector<Table>& tables()
{
    // Built on the first call and kept until the program ends, so the pointers handed out by
    // selectedTables stay valid.
    static const std::vector<Table> list = {
        {"iplut", "IP LUT", Device::Tsio,
         [](IMemIf& m, bool all, bool otherBank, std::ostream& o) {
             // The diag function takes otherBank before all, the reverse of this lambda's own
             // order. Both are bool, so the compiler would not notice a swap.
             Vek::dumpIpLut(m, 0, Vek::getIpLutSize(), otherBank, all, o);
         }},
        {"physin", "PHYS IN MAP", Device::Tsio,
         [](IMemIf& m, bool all, bool, std::ostream& o) { Vek::dumpPhysInMap(m, 0, 64, all, o); }},
        {"ipout", "IP OUT LUT", Device::Tsio,
         [](IMemIf& m, bool all, bool, std::ostream& o) { Vek::dumpIpOutLut(m, 0, 256, all, o); }},
        {"physout", "PHYS OUT MAP", Device::Tsio,
         [](IMemIf& m, bool all, bool, std::ostream& o) { Vek::dumpPhysOutMap(m, 0, 256, all, o); }},
        {"pidlut", "PID LUT", Device::Router,
         [](IMemIf& m, bool all, bool otherBank, std::ostream& o) {
             Vek::dumpPidLut(m, 0, Vek::getPidLutSize(), otherBank, all, o);
         }},
        {"tsimap", "TSI MAP", Device::Router,
         [](IMemIf& m, bool all, bool, std::ostream& o) { Vek::dumpTsiMap(m, 0, 256, all, o); }},
        {"opidmap", "O-PID MAP", Device::Router,
         [](IMemIf& m, bool all, bool, std::ostream& o) { Vek::dumpOPidMap(m, 1, Vek::getOPidMapSize() - 1, all, o); }},
    };
    return list;
}

std::string tableNames()
{
    std::string names;
    for (const Table& table : tables()) {
        // The separator is made a std::string first, as two plain character pointers cannot be
        // added.
        names += names.empty() ? table.option : std::string(", ") + table.option;
    }
    return names;
}

cxxopts::Options makeOptions()
{
    cxxopts::Options options(Program, "Prints the FPGA tables of the router and TS input/output devices, one line "
                                      "per entry in use.");
    cxxopts::OptionAdder add = options.add_options();
    add("r,router_dev", "Router device (PID LUT, TSI MAP, O-PID MAP)",
        cxxopts::value<std::string>()->default_value(Vek::getDefaultRouterDevicePath()));
    add("t,tsio_dev", "TS input/output device (IP LUT, PHYS IN MAP, IP OUT LUT, PHYS OUT MAP)",
        cxxopts::value<std::string>()->default_value(Vek::getDefaultTsioDevicePath()));
    // Has no default value; dumpTables checks the count and passes an empty list when the option
    // is absent, which selects every table.
    add("T,table", "Tables to print, comma-separated, of: " + tableNames() + " (default: all)",
        cxxopts::value<std::vector<std::string>>());
    add("a,all", "Print the entries not in use too");
    add("o,other_bank", "Print the PID LUT bank that is not the current one");
    add("h,help", "Print this help");
    return options;
}

// The tables named, in listing order; all of them when none is named.
std::vector<const Table*> selectedTables(const std::vector<std::string>& names)
{
    const auto named = [&](const Table& table) {
        // The names are std::string, so this compares text and not pointers.
        return names.empty() || std::find(names.begin(), names.end(), table.option) != names.end();
    };
    // All names are checked before anything is selected, so one unknown name refuses the whole
    // command before any output.
    for (const std::string& name : names) {
        if (std::none_of(tables().begin(), tables().end(), [&](const Table& table) { return name == table.option; })) {
            throw std::invalid_argument("unknown table \"" + name + "\"; one of: " + tableNames());
        }
    }
    std::vector<const Table*> selected;
    // Walking the table list and not the names gives the listing order and drops repeats:
    // "pidlut,iplut,iplut" selects iplut, then pidlut.
    for (const Table& table : tables()) {
        if (named(table)) {
            selected.push_back(&table);
        }
    }
    return selected;
}

// Maps each device once, the first time a selected table needs it.
class DeviceMappings {
public:
    explicit DeviceMappings(const cxxopts::ParseResult& args)
        : m_TsioPath(args["tsio_dev"].as<std::string>())
        , m_RouterPath(args["router_dev"].as<std::string>())
    {
    }

    const std::string& path(Device device) const { return device == Device::Tsio ? m_TsioPath : m_RouterPath; }

    IMemIf& memory(Device device)
    {
        // A reference to the member itself, so that the mapping made below is kept for the next
        // table on the same device.
        std::unique_ptr<Orv::Pci::PciIf>& mapping = device == Device::Tsio ? m_Tsio : m_Router;
        if (!mapping) {
            // The two devices differ in size, 0x4000 bytes for TS input/output and 0x20000 for the
            // router.
            const uint32_t size = device == Device::Tsio ? Vek::getTsioDeviceMemSize() : Vek::getRouterDeviceMemSize();
            mapping = std::make_unique<Orv::Pci::PciIf>(path(device), static_cast<int32_t>(size), 0);
        }
        return *mapping;
    }

private:
    std::string m_TsioPath;
    std::string m_RouterPath;
    // Empty until memory() first needs the device, so a device that no selected table uses is not
    // opened.
    std::unique_ptr<Orv::Pci::PciIf> m_Tsio;
    std::unique_ptr<Orv::Pci::PciIf> m_Router;
};

int dumpTables(int argc, const char* const* argv, std::ostream& out)
{
    cxxopts::Options options = makeOptions();
    // Throws on options it does not know, which ends up in the handler of runTableDumpCommand.
    const cxxopts::ParseResult args = options.parse(argc, argv);
    // Answered before any device is opened, so the help works on a machine without them.
    if (args.count("help") != 0) {
        out << options.help() << std::endl;
        return 0;
    }
    const std::vector<const Table*> selected = selectedTables(
        args.count("table") != 0 ? args["table"].as<std::vector<std::string>>() : std::vector<std::string>());
    const bool all = args.count("all") != 0;
    const bool otherBank = args.count("other_bank") != 0;
    DeviceMappings devices(args);
    for (const Table* table : selected) {
        // Fetched before the heading is printed, so a device that fails to map leaves no heading
        // without a table.
        IMemIf& memory = devices.memory(table->device);
        out << table->heading << " (" << devices.path(table->device) << "):" << std::endl;
        table->dump(memory, all, otherBank, out);
    }
    return 0;
}

}  // namespace

// Returns 0 after a listing or the help, and 2 after any std::exception, whose text goes to err
// behind the program name. Tables printed before a failure remain in out.
int runTableDumpCommand(int argc, const char* const* argv, std::ostream& out, std::ostream& err)
{
    try {
        return dumpTables(argc, argv, out);
    } catch (const std::exception& error) {
        err << Program << ": " << error.what() << std::endl;
        return 2;
    }
}
