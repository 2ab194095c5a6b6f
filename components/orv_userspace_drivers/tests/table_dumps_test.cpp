/*
 * Checks the text that the table dump functions write for the IP side (Tsio) and PID side (Router)
 * lookup tables and maps. A case pokes words into a file-backed device, a dump reads them through
 * a PciIf mapping into a string stream, and the text is compared whole or reduced to its leading
 * indexes. Separate suites cover the line format, the choice of entries shown, the ranges accepted
 * and the ranges refused. The tests at the end cover the state of the output stream and a read
 * that fails part-way.
 */
#include <cstdint>
#include <functional>
#include <iomanip>
#include <ios>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "orv/cpp_utils/errors.h"
#include "orv/drivers/driver_errors.h"
#include "orv/testsupport/case_name.h"
#include "orv/testsupport/error_text.h"
#include "orv/userspace_drivers/drivers/vek/ts/diag/iplut_diag.h"
#include "orv/userspace_drivers/drivers/vek/ts/diag/pidlut_diag.h"
#include "orv/userspace_drivers/drivers/vek/ts/register_map.h"
#include "orv/userspace_drivers/drivers/vek/vek_platform.h"
#include "orv/userspace_drivers/interfaces/pci/pciif.h"
#include "orv/userspace_drivers/testsupport/temp_device.h"

namespace {

using namespace Orv::Drivers::Vek;
using Orv::Drivers::IMemIf;
using Orv::Testing::caseName;
using Orv::Testing::errorText;
using Orv::Testing::TempDevice;
using ::testing::ThrowsMessage;

// Which device a table lies in.
enum class Device { Tsio, Router };

// The size is in bytes. It sets the length of the backing file, so a case has to name the device
// that really holds its table.
uint32_t bytesOf(Device device)
{
    return device == Device::Tsio ? getTsioDeviceMemSize() : getRouterDeviceMemSize();
}

// The dumps of a device's tables raise their errors in that device's diag file.
const char* dumpSourceOf(Device device)
{
    // The path is part of the expected error text, so moving a dump function to another source
    // file changes what the refused-range cases must expect.
    return device == Device::Tsio ? "components/orv_userspace_drivers/src/drivers/vek/ts/diag/iplut_diag.cpp"
                                  : "components/orv_userspace_drivers/src/drivers/vek/ts/diag/pidlut_diag.cpp";
}

// Word index and value, as the FPGA would store them.
using Words = std::vector<std::pair<uint32_t, uint32_t>>;
// A dump of one table with its range and `all` fixed by the case.
using Dump = std::function<void(IMemIf&, std::ostream&)>;

// A file-backed device of the table's kind with some words set, mapped as the
// emulator maps it.
class DumpedDevice {
public:
    // Both members exist before this body runs, so the words are poked while the mapping is
    // already open. The dump therefore has to see changes made to the file after it was mapped.
    // Words not listed keep the device's start values.
    DumpedDevice(Device device, const Words& words)
        : m_Device(bytesOf(device))
    {
        for (const auto& [word, value] : words) {
            m_Device.poke(word, value);
        }
    }

    // The stream is new for each call, so a device can be dumped several times without text or
    // format flags carrying over from an earlier dump.
    std::string dump(const Dump& dump)
    {
        std::ostringstream out;
        dump(m_Pci, out);
        return out.str();
    }

    // Has to stay declared before m_Pci: members are built in declaration order, and the mapping
    // takes its path and length from this device. Both are public so that a test can pass m_Pci to
    // a dump with a stream of its own.
    TempDevice m_Device;
    Orv::Pci::PciIf m_Pci{m_Device.path(), static_cast<int32_t>(m_Device.wordCount() * 4), 0};
};

// n has to be below 32, since shifting a 32-bit value by its full width or more is undefined.
constexpr uint32_t Bit(unsigned n)
{
    return 1U << n;
}

// One entry of a table, dumped alone, and its line byte for byte.
struct LineCase {
    const char* name;
    Device device;
    // Absolute word indexes in the device, not offsets within the table. The address a dump prints
    // in parentheses is the same kind of index.
    Words words;
    Dump dump;
    // Includes the closing newline, so a missing or doubled line end fails the case.
    const char* line;
};

class TableDumpLineTest : public ::testing::TestWithParam<LineCase> {};

// The string is compared whole, which also proves that a one-entry range prints one line and no
// heading.
TEST_P(TableDumpLineTest, PrintsTheEntryLine)
{
    const LineCase& c = GetParam();
    DumpedDevice device(c.device, c.words);
    EXPECT_EQ(device.dump(c.dump), c.line);
}

// The index printed is the table base plus the entry number times the words per entry. IP LUT
// entry 5 is at 0x800 + 5 * 2 = 0x80a, PID LUT entry 1234 at 0x2000 + 1234 * 2 = 0x29a4, IP OUT
// LUT entry 1 at 0x400 + 1 * 4 = 0x404 and O-PID entry 4095 at 0x4000 + 4095 * 2 = 0x5ffe. PID LUT
// entry 3 moves from 0x2006 to 0x3006 when bit 0 of word 0x81 is set, or when the dump is asked
// for the other bank. Values such as 0xFFFFFF00 fill the unused bits to show that they are masked
// off.
INSTANTIATE_TEST_SUITE_P(
    Entries, TableDumpLineTest,
    ::testing::Values(
        LineCase{"IpLut",
                 Device::Tsio,
                 {{0x80a, 0xEF010101}, {0x80b, 1234 | 7U << 16 | Bit(24)}},
                 [](IMemIf& m, std::ostream& o) { dumpIpLut(m, 5, 1, false, false, o); },
                 "005 (0x0000080a): IP:239.1.1.1, UDP_PORT:01234, TSIIDX:007, ENABLED:YES\n"},
        LineCase{"IpLutShortPort",
                 Device::Tsio,
                 {{0x800, 0x0A000001}, {0x801, 5 | Bit(24)}},
                 [](IMemIf& m, std::ostream& o) { dumpIpLut(m, 0, 1, false, false, o); },
                 "000 (0x00000800): IP:10.0.0.1, UDP_PORT:00005, TSIIDX:000, ENABLED:YES\n"},
        LineCase{"PidLut",
                 Device::Router,
                 {{0x2006, 256 | 1U << 13}, {0x2007, 12 | Bit(13) | 255U << 24}},
                 [](IMemIf& m, std::ostream& o) { dumpPidLut(m, 3, 1, false, false, o); },
                 "003 (0x00002006): TSIIDX:001, PID:0x0100(0256), PIDIDX:0012, CPU_ROUTE:YES, OUT_ROUTE:NO, "
                 "FILTIDX:255\n"},
        LineCase{"PidLutWideIndex",
                 Device::Router,
                 {{0x29a4, 0x001FFFFF}, {0x29a5, 4095 | Bit(12) | 255U << 24}},
                 [](IMemIf& m, std::ostream& o) { dumpPidLut(m, 1234, 1, false, false, o); },
                 "1234 (0x000029a4): TSIIDX:255, PID:0x1fff(8191), PIDIDX:4095, CPU_ROUTE:NO, OUT_ROUTE:YES, "
                 "FILTIDX:255\n"},
        LineCase{"PidLutCurrentBankOne",
                 Device::Router,
                 {{0x81, 1}, {0x3006, 256 | 1U << 13}, {0x3007, 12 | Bit(13) | 255U << 24}},
                 [](IMemIf& m, std::ostream& o) { dumpPidLut(m, 3, 1, false, false, o); },
                 "003 (0x00003006): TSIIDX:001, PID:0x0100(0256), PIDIDX:0012, CPU_ROUTE:YES, OUT_ROUTE:NO, "
                 "FILTIDX:255\n"},
        LineCase{"PidLutOtherBank",
                 Device::Router,
                 {{0x3006, 256 | 1U << 13}, {0x3007, 12 | Bit(13) | 255U << 24}},
                 [](IMemIf& m, std::ostream& o) { dumpPidLut(m, 3, 1, true, false, o); },
                 "003 (0x00003006): TSIIDX:001, PID:0x0100(0256), PIDIDX:0012, CPU_ROUTE:YES, OUT_ROUTE:NO, "
                 "FILTIDX:255\n"},
        LineCase{"PhysInMap",
                 Device::Tsio,
                 {{0x82, 7}},
                 [](IMemIf& m, std::ostream& o) { dumpPhysInMap(m, 2, 1, false, o); },
                 "002 (0x00000082): PHYIIDX:02, TSIIDX:007\n"},
        LineCase{"PhysInMapTsiIdxZero",
                 Device::Tsio,
                 {{0x80 + 63, 0xFFFFFF00}},
                 [](IMemIf& m, std::ostream& o) { dumpPhysInMap(m, 63, 1, false, o); },
                 "063 (0x000000bf): PHYIIDX:63, TSIIDX:000\n"},
        LineCase{"IpOutLut",
                 Device::Tsio,
                 {{0x404, 0x00000100}, {0x405, 0x5E010203}, {0x406, 0xEF010203}, {0x407, 5000 | Bit(17)}},
                 [](IMemIf& m, std::ostream& o) { dumpIpOutLut(m, 1, 1, false, o); },
                 "001 (0x00000404): TSOIDX:001, MAC:01:00:5E:01:02:03, IP:239.1.2.3, PORT:5000, RTP:NO, "
                 "ENABLED:YES\n"},
        LineCase{"IpOutLutShortPort",
                 Device::Tsio,
                 {{0x403, 5 | Bit(16) | Bit(17)}},
                 [](IMemIf& m, std::ostream& o) { dumpIpOutLut(m, 0, 1, false, o); },
                 "000 (0x00000400): TSOIDX:000, MAC:00:00:00:00:00:00, IP:0.0.0.0, PORT:05, RTP:YES, ENABLED:YES\n"},
        LineCase{"PhysOutMap",
                 Device::Tsio,
                 {{0x104, 3 | Bit(8)}},
                 [](IMemIf& m, std::ostream& o) { dumpPhysOutMap(m, 4, 1, false, o); },
                 "004 (0x00000104): TSOIDX:004, PHYOIDX:03, ENABLED:YES\n"},
        LineCase{"TsiMap",
                 Device::Router,
                 {{0x107, 12 | Bit(12)}},
                 [](IMemIf& m, std::ostream& o) { dumpTsiMap(m, 7, 1, false, o); },
                 "007 (0x00000107): TSIIDX:007, PIDIDX:0012, ENABLED:YES\n"},
        LineCase{"OPidMap",
                 Device::Router,
                 {{0x4018, 2 | 100U << 8 | Bit(21) | Bit(22)}, {0x4019, 0}},
                 [](IMemIf& m, std::ostream& o) { dumpOPidMap(m, 12, 1, false, o); },
                 "0012 (0x00004018): PIDIDX:0012, OPID:0x0064(0100), TSOIDX:002, NEXTPIDIDX:0000, ENABLED:YES, "
                 "REMAP:YES\n"},
        LineCase{"OPidMapLastNotRemapped",
                 Device::Router,
                 {{0x5ffe, 0xFFDFFFFF}, {0x5fff, 0xFFFFFFFF}},
                 [](IMemIf& m, std::ostream& o) { dumpOPidMap(m, 4095, 1, false, o); },
                 "4095 (0x00005ffe): PIDIDX:4095, OPID:0x1fff(8191), TSOIDX:255, NEXTPIDIDX:4095, ENABLED:YES, "
                 "REMAP:NO\n"},
        LineCase{"AllShowsEntriesNotInUse",
                 Device::Tsio,
                 {{0x100, 0xFFFFFEFF}},
                 [](IMemIf& m, std::ostream& o) { dumpPhysOutMap(m, 0, 1, true, o); },
                 "000 (0x00000100): TSOIDX:000, PHYOIDX:31, ENABLED:NO\n"}),
    caseName);

// The index that starts each line of a dump.
std::vector<std::string> printedIndexes(const std::string& text)
{
    // Keeps the indexes in print order and as text, so a comparison covers the order of the lines
    // and their zero padding too.
    std::vector<std::string> indexes;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // The index ends at the first space: "005 (0x0000080a): ..." gives "005".
        indexes.push_back(line.substr(0, line.find(' ')));
    }
    return indexes;
}

// A range of a table, dumped without and with `all`: which entries the
// selection rule shows.
struct SelectionCase {
    const char* name;
    Device device;
    // Many of these are near misses, with the deciding bit clear and the rest set. In the IP LUT
    // case 0xFEFFFFFF at 0x805 is the second word of entry 2, and only bit 24 is missing, so the
    // entry must stay hidden.
    Words words;
    // Takes `all` as an argument, unlike Dump, so that one case can run the same range both ways.
    std::function<void(IMemIf&, bool, std::ostream&)> dump;
    // The printed indexes expected with `all` off, in ascending order. They are padded to three
    // digits, or to four in the O-PID map, hence "005" but "4095".
    std::vector<std::string> shown;
    // The number of lines expected with `all` on, which is the count passed to the dump, since
    // entries not in use are then printed too.
    std::size_t visited;
};

class TableDumpSelectionTest : public ::testing::TestWithParam<SelectionCase> {};

// The rule differs by table. Most go by an enable bit, but the PID LUT compares with a cleared
// entry and the PHYS IN MAP looks at the low byte, where 0xFF means unused. In its case entry 0
// holds 0xFF and entry 3 0xFFFFFFFF, so both are hidden, while entry 1 is zero and entry 2 ends in
// 07, so "001" and "002" are shown. A PID LUT entry of zero words is shown for the same kind of
// reason: a cleared entry is not zero.
TEST_P(TableDumpSelectionTest, ShowsEntriesInUseUnlessAll)
{
    const SelectionCase& c = GetParam();
    DumpedDevice device(c.device, c.words);
    EXPECT_EQ(printedIndexes(device.dump([&](IMemIf& m, std::ostream& o) { c.dump(m, false, o); })), c.shown);
    // Counting is enough here, because the run above has already checked which indexes are picked.
    EXPECT_EQ(printedIndexes(device.dump([&](IMemIf& m, std::ostream& o) { c.dump(m, true, o); })).size(), c.visited);
}

// The test devices start with cleared IP and PID lookup tables and every other
// word zero.
INSTANTIATE_TEST_SUITE_P(
    Rules, TableDumpSelectionTest,
    ::testing::Values(SelectionCase{"IpLutEnabled",
                                    Device::Tsio,
                                    {{0x801, Bit(24)}, {0x9ff, 0xFFFFFFFF}, {0x803, 0x00FFFFFF}, {0x805, 0xFEFFFFFF}},
                                    [](IMemIf& m, bool all, std::ostream& o) { dumpIpLut(m, 0, 256, false, all, o); },
                                    {"000", "255"},
                                    256},
                      // Neither route is set, yet entry 5 differs from a cleared entry.
                      SelectionCase{"PidLutDiffersFromCleared",
                                    Device::Router,
                                    {{0x200a, 100}, {0x200c, 0x001FFFFF}},
                                    [](IMemIf& m, bool all, std::ostream& o) { dumpPidLut(m, 0, 2048, false, all, o); },
                                    {"005"},
                                    2048},
                      SelectionCase{"PidLutZeroEntries",
                                    Device::Router,
                                    {{0x2000, 0}, {0x2001, 0}, {0x2002, 0}, {0x2003, 0}},
                                    [](IMemIf& m, bool all, std::ostream& o) { dumpPidLut(m, 0, 3, false, all, o); },
                                    {"000", "001"},
                                    3},
                      SelectionCase{"PhysInMapFeedsAnInput",
                                    Device::Tsio,
                                    {{0x80, 0xFF}, {0x82, 0xFFFFFF07}, {0x83, 0xFFFFFFFF}},
                                    [](IMemIf& m, bool all, std::ostream& o) { dumpPhysInMap(m, 0, 4, all, o); },
                                    {"001", "002"},
                                    4},
                      SelectionCase{"IpOutLutEnabled",
                                    Device::Tsio,
                                    {{0x403, 0xFFFDFFFF}, {0x407, Bit(17)}},
                                    [](IMemIf& m, bool all, std::ostream& o) { dumpIpOutLut(m, 0, 256, all, o); },
                                    {"001"},
                                    256},
                      SelectionCase{"PhysOutMapEnabled",
                                    Device::Tsio,
                                    {{0x100, 0xFFFFFEFF}, {0x1ff, Bit(8)}},
                                    [](IMemIf& m, bool all, std::ostream& o) { dumpPhysOutMap(m, 0, 256, all, o); },
                                    {"255"},
                                    256},
                      SelectionCase{"TsiMapEnabled",
                                    Device::Router,
                                    {{0x100, 0xFFFFEFFF}, {0x101, Bit(12)}},
                                    [](IMemIf& m, bool all, std::ostream& o) { dumpTsiMap(m, 0, 256, all, o); },
                                    {"001"},
                                    256},
                      SelectionCase{"OPidMapEnabled",
                                    Device::Router,
                                    {{0x4002, 0xFFBFFFFF}, {0x5ffe, Bit(22)}},
                                    [](IMemIf& m, bool all, std::ostream& o) { dumpOPidMap(m, 1, 4095, all, o); },
                                    {"4095"},
                                    4095}),
    caseName);

// A range that the table holds, right up to its end: no error.
struct AcceptedRangeCase {
    const char* name;
    Device device;
    std::function<void(IMemIf&, std::ostream&)> dump;
    // Zero for an empty range, which is accepted without error and prints nothing.
    std::size_t lines;
};

class TableDumpAcceptedRangeTest : public ::testing::TestWithParam<AcceptedRangeCase> {};

// The device is given no words. The cases pass `all` as true, so the number of lines equals the
// number of entries visited even though hardly anything in the tables is in use.
TEST_P(TableDumpAcceptedRangeTest, VisitsTheRange)
{
    const AcceptedRangeCase& c = GetParam();
    DumpedDevice device(c.device, {});
    EXPECT_EQ(printedIndexes(device.dump(c.dump)).size(), c.lines);
}

// A range fits when offset plus count does not exceed the table size, so an empty range may start
// exactly at the end: 256 + 0 for the IP LUT and 4096 + 0 for the O-PID map. One step further is
// refused in the next suite. The O-PID map starts at 1 because entry 0 is reserved, which makes 1
// + 4095 = 4096 its largest range.
INSTANTIATE_TEST_SUITE_P(
    Ranges, TableDumpAcceptedRangeTest,
    ::testing::Values(AcceptedRangeCase{"IpLutEmptyAtEnd", Device::Tsio,
                                        [](IMemIf& m, std::ostream& o) { dumpIpLut(m, 256, 0, false, true, o); }, 0},
                      AcceptedRangeCase{"PidLutLastEntry", Device::Router,
                                        [](IMemIf& m, std::ostream& o) { dumpPidLut(m, 2047, 1, true, true, o); }, 1},
                      AcceptedRangeCase{"PhysInMapWhole", Device::Tsio,
                                        [](IMemIf& m, std::ostream& o) { dumpPhysInMap(m, 0, 64, true, o); }, 64},
                      AcceptedRangeCase{"IpOutLutEmptyAtEnd", Device::Tsio,
                                        [](IMemIf& m, std::ostream& o) { dumpIpOutLut(m, 256, 0, true, o); }, 0},
                      AcceptedRangeCase{"PhysOutMapTail", Device::Tsio,
                                        [](IMemIf& m, std::ostream& o) { dumpPhysOutMap(m, 250, 6, true, o); }, 6},
                      AcceptedRangeCase{"TsiMapWhole", Device::Router,
                                        [](IMemIf& m, std::ostream& o) { dumpTsiMap(m, 0, 256, true, o); }, 256},
                      AcceptedRangeCase{"OPidMapWholeButReserved", Device::Router,
                                        [](IMemIf& m, std::ostream& o) { dumpOPidMap(m, 1, 4095, true, o); }, 4095},
                      AcceptedRangeCase{"OPidMapEmptyAtEnd", Device::Router,
                                        [](IMemIf& m, std::ostream& o) { dumpOPidMap(m, 4096, 0, true, o); }, 0}),
    caseName);

// A range that the table does not hold, or the reserved entry: refused with
// its text before anything is read or written. The device is open but not
// mapped, so any read would raise an error of its own instead.
struct RefusedRangeCase {
    const char* name;
    Device device;
    std::function<void(IMemIf&, std::ostream&)> dump;
    // Only the part after "Invalid Argument Error: "; the test adds that prefix and the source
    // path.
    const char* message;
};

class TableDumpRefusedRangeTest : public ::testing::TestWithParam<RefusedRangeCase> {};

TEST_P(TableDumpRefusedRangeTest, RefusesBeforeReadingOrWriting)
{
    const RefusedRangeCase& c = GetParam();
    TempDevice file(bytesOf(c.device));
    // A length of 0 opens the file without mapping it.
    Orv::Pci::PciIf unmapped(file.path(), 0, 0);
    std::ostringstream out;
    // The exception type matters as much as its text: a dump that touched the device before
    // checking its range would raise a device error, and the match would fail.
    EXPECT_THAT([&] { c.dump(unmapped, out); },
                ThrowsMessage<Orv::CppUtil::InvalidArgumentError>(
                    errorText(std::string("Invalid Argument Error: ") + c.message, dumpSourceOf(c.device))));
    // Nothing may reach the stream before the check either, so a caller is never left with half a
    // table for a bad range.
    EXPECT_EQ(out.str(), "");
}

// The bounds have to hold without 32-bit overflow. 0xFFFFFFFF + 1 and 1 + 0xFFFFFFFF both wrap to
// 0, so a plain test of the sum against the size would let them through. The other cases sit just
// past the end, such as 200 + 57 = 257 against 256, or 2049 + 0 against 2048, where even an empty
// range is refused. For the O-PID map the size check comes first: offset 0 with count 4097 reports
// the size, while offset 0 with count 1 or 0 reports the reserved entry.
INSTANTIATE_TEST_SUITE_P(
    Ranges, TableDumpRefusedRangeTest,
    ::testing::Values(
        RefusedRangeCase{"IpLutOneMore", Device::Tsio,
                         [](IMemIf& m, std::ostream& o) { dumpIpLut(m, 200, 57, false, true, o); },
                         "Offset (200) and count (57) exceeds the size (256) of the VEK IP LUT."},
        RefusedRangeCase{"PidLutEmptyPastEnd", Device::Router,
                         [](IMemIf& m, std::ostream& o) { dumpPidLut(m, 2049, 0, true, true, o); },
                         "Offset (2049) and count (0) exceeds the size (2048) of the VEK PID LUT."},
        RefusedRangeCase{"PhysInMap", Device::Tsio,
                         [](IMemIf& m, std::ostream& o) { dumpPhysInMap(m, 60, 5, true, o); },
                         "Offset (60) and count (5) exceeds the size (64) of the VEK PHYS IN MAP."},
        RefusedRangeCase{"IpOutLut", Device::Tsio, [](IMemIf& m, std::ostream& o) { dumpIpOutLut(m, 0, 257, true, o); },
                         "Offset (0) and count (257) exceeds the size (256) of the VEK IP OUT LUT."},
        RefusedRangeCase{"PhysOutMapWrapping", Device::Tsio,
                         [](IMemIf& m, std::ostream& o) { dumpPhysOutMap(m, 0xFFFFFFFF, 1, true, o); },
                         "Offset (4294967295) and count (1) exceeds the size (256) of the VEK PHYS OUT MAP."},
        RefusedRangeCase{"TsiMapCountWrapping", Device::Router,
                         [](IMemIf& m, std::ostream& o) { dumpTsiMap(m, 1, 0xFFFFFFFF, true, o); },
                         "Offset (1) and count (4294967295) exceeds the size (256) of the VEK TSI MAP."},
        RefusedRangeCase{"OPidMapOneMore", Device::Router,
                         [](IMemIf& m, std::ostream& o) { dumpOPidMap(m, 1, 4096, true, o); },
                         "Offset (1) and count (4096) exceeds the size (4096) of the VEK O-PID MAP."},
        RefusedRangeCase{"OPidMapRangeBeforeReserved", Device::Router,
                         [](IMemIf& m, std::ostream& o) { dumpOPidMap(m, 0, 4097, true, o); },
                         "Offset (0) and count (4097) exceeds the size (4096) of the VEK O-PID MAP."},
        RefusedRangeCase{"OPidMapReserved", Device::Router,
                         [](IMemIf& m, std::ostream& o) { dumpOPidMap(m, 0, 1, true, o); },
                         "Offset value 0 is not permitted in the VEK O-PID MAP, since this is a reserved value."},
        RefusedRangeCase{"OPidMapReservedEvenEmpty", Device::Router,
                         [](IMemIf& m, std::ostream& o) { dumpOPidMap(m, 0, 0, true, o); },
                         "Offset value 0 is not permitted in the VEK O-PID MAP, since this is a reserved value."}),
    caseName);

// A dump that prints does not restore the caller's format: it leaves decimal output and a '0' fill
// behind. Code that goes on writing to the same stream has to set its own base and fill again.
TEST(TableDumpTest, LeavesTheStreamDecimalWithZeroFillAfterALine)
{
    DumpedDevice device(Device::Router, {{0x107, 12 | Bit(12)}});
    std::ostringstream out;
    // Both settings differ from what the dump leaves behind, so the checks below can't pass by
    // accident.
    out << std::hex << std::setfill('*');
    dumpTsiMap(device.m_Pci, 7, 1, false, out);
    EXPECT_EQ(out.flags() & std::ios::basefield, std::ios::dec);
    EXPECT_EQ(out.fill(), '0');
}

// The format is only touched once there is a line to print. The TSI map words are zero here, so
// the enable bit, bit 12, is clear in all 256 entries and the caller's hex base and '*' fill
// survive.
TEST(TableDumpTest, LeavesTheStreamAloneWhenNothingIsPrinted)
{
    DumpedDevice device(Device::Router, {});
    std::ostringstream out;
    out << std::hex << std::setfill('*');
    dumpTsiMap(device.m_Pci, 0, 256, false, out);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(out.flags() & std::ios::basefield, std::ios::hex);
    EXPECT_EQ(out.fill(), '*');
}

// Flags a caller left on the stream change nothing of the text.
TEST(TableDumpTest, LinesDoNotDependOnTheStreamsFlags)
{
    DumpedDevice device(Device::Router, {{0x4018, 2 | 100U << 8 | Bit(21) | Bit(22)}});
    std::ostringstream out;
    // Settings that would spoil the line if the dump inherited them: std::left moves the padding
    // behind the digits, std::showbase adds a base prefix, and the pending width of 20 would pad
    // the first item written.
    out << std::uppercase << std::showbase << std::left << std::oct << std::setw(20);
    dumpOPidMap(device.m_Pci, 12, 1, false, out);
    EXPECT_EQ(out.str(), "0012 (0x00004018): PIDIDX:0012, OPID:0x0064(0100), TSOIDX:002, NEXTPIDIDX:0000, "
                         "ENABLED:YES, REMAP:YES\n");
}

// A read that fails half-way: the error reaches the caller and the lines of
// the entries before it stay in the stream.
TEST(TableDumpTest, DeviceErrorsPassThroughAndEarlierLinesStay)
{
    TempDevice file(getRouterDeviceMemSize());
    // Entry 1 starts at 0x4000 + 1 * 2 = 0x4002. Bit 22 enables it, so it prints even with `all`
    // off.
    file.poke(0x4002, Bit(22));
    // The length is in bytes, so the mapping covers words 0 to 0x4003. Entry 1 fills the last two
    // of them and entry 2, at 0x4004, lies just outside.
    Orv::Pci::PciIf shortMapping(file.path(), 0x4004 * 4, 0);  // ends after O-PID MAP entry 1
    std::ostringstream out;
    // The range itself is valid for the table, so the range check passes and the failure comes
    // from the read of entry 2. By then the line for entry 1 is already written, which means
    // entries are read and printed one at a time, not collected first.
    EXPECT_THROW(dumpOPidMap(shortMapping, 1, 2, false, out), Orv::Drivers::DevMemError);
    EXPECT_EQ(out.str(), "0001 (0x00004002): PIDIDX:0001, OPID:0x0000(0000), TSOIDX:000, NEXTPIDIDX:0000, "
                         "ENABLED:YES, REMAP:NO\n");
}

}  // namespace
