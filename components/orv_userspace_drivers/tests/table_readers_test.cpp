/*
 * Checks the functions that read the IP and PID lookup tables from a device into lists of entries,
 * and the helpers that report table base, size and flag bit. Tests write entries or raw words into
 * a file-backed device and read them back through a mapping that counts its accesses. The counts
 * show how many reads a table costs and prove that a bad range is refused before the device is
 * touched. The lists hold entries without their table index, so tests recognise them by TSI index
 * or PID.
 */
#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "orv/cpp_utils/errors.h"
#include "orv/pci/pci_error.h"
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

// A real mapping that counts the accesses made through it: every access asks
// for the segment exactly once.
class CountingPciIf : public Orv::Pci::PciIf {
public:
    using PciIf::PciIf;

    // Counts first and then hands over to the real mapping, so reads return actual device contents
    // and an access that fails is counted too.
    MemSegment getMemSegment() override
    {
        ++m_Accesses;
        return PciIf::getMemSegment();
    }

    // Never reset; the fixture is built anew for each test, so the count starts at zero there.
    unsigned m_Accesses = 0;
};

// Keeps the list order, so comparing the result checks the order of the entries as well as their
// number.
std::vector<uint32_t> tsiIdxs(const std::list<IpInEntry>& entries)
{
    std::vector<uint32_t> result;
    for (const IpInEntry& entry : entries) {
        result.push_back(entry.getTsiIdx());
    }
    return result;
}

std::vector<uint32_t> pids(const std::list<PidLutEntry>& entries)
{
    std::vector<uint32_t> result;
    for (const PidLutEntry& entry : entries) {
        result.push_back(entry.getPid());
    }
    return result;
}

class IpLutReaderTest : public ::testing::Test {
protected:
    // Has to be declared before m_Pci, which takes its path from it.
    TempDevice m_Device{getTsioDeviceMemSize()};
    CountingPciIf m_Pci{m_Device.path(), static_cast<int32_t>(getTsioDeviceMemSize()), 0};
};

TEST_F(IpLutReaderTest, ClearedTableHoldsNoEntryInUse)
{
    EXPECT_TRUE(readIpLut(m_Pci, 0, 256, false).empty());
    // No access goes to a bank select, unlike the PID LUT, whose count is one higher than its
    // number of entries.
    EXPECT_EQ(m_Pci.m_Accesses, 256U);  // one vector read per entry
}

TEST_F(IpLutReaderTest, ListsOnlyEnabledEntriesInAscendingIndex)
{
    // Written in descending index order with TSI indexes that rise with the index, so the expected
    // 10, 20, 30 can only come from table order.
    m_Device.writeIpLutEntry(255, IpInEntry(30, "239.1.1.3", 3));
    m_Device.writeIpLutEntry(7, IpInEntry(20, "239.1.1.2", 2));
    m_Device.writeIpLutEntry(0, IpInEntry(10, "239.1.1.1", 1));
    IpInEntry disabled(40, "239.1.1.4", 4);
    disabled.setSerializedData({0xEF010104, 4 | 40U << 16});  // same fields, ENABLED clear
    m_Device.writeIpLutEntry(100, disabled);

    const std::list<IpInEntry> entries = readIpLut(m_Pci, 0, 256, false);
    EXPECT_EQ(tsiIdxs(entries), (std::vector<uint32_t>{10, 20, 30}));
    EXPECT_EQ(entries.front().getIpAddress().toString(), "239.1.1.1");
    EXPECT_EQ(entries.back().getUdpPort(), 3U);
}

TEST_F(IpLutReaderTest, AllListsEveryEntryOfTheRange)
{
    m_Device.writeIpLutEntry(5, IpInEntry(1, "10.0.0.1", 5000));

    const std::list<IpInEntry> all = readIpLut(m_Pci, 0, 256, true);
    ASSERT_EQ(all.size(), 256U);
    // A cleared table slot decodes to the same value as a default entry, so callers can compare
    // with IpInEntry() to recognise one.
    EXPECT_TRUE(all.front() == IpInEntry());
    EXPECT_FALSE(all.front().isEnabled());
    EXPECT_TRUE(std::next(all.begin(), 5)->isEnabled());

    // Covers entries 4, 5 and 6. The two cleared neighbours report TSI index 255, and only entry 5
    // has the 1 written above.
    EXPECT_EQ(tsiIdxs(readIpLut(m_Pci, 4, 3, true)), (std::vector<uint32_t>{255, 1, 255}));
}

TEST_F(IpLutReaderTest, ReadsOnlyTheAskedRange)
{
    m_Device.writeIpLutEntry(3, IpInEntry(3));
    m_Device.writeIpLutEntry(4, IpInEntry(4));
    m_Device.writeIpLutEntry(6, IpInEntry(6));

    // Covers entries 4 and 5. Entries 3 and 6 are enabled just outside the range and would show up
    // if it were off by one at either end.
    EXPECT_EQ(tsiIdxs(readIpLut(m_Pci, 4, 2, false)), (std::vector<uint32_t>{4}));
    // The 255 here is the TSI index of a cleared entry, which happens to equal the table index
    // asked for.
    EXPECT_EQ(tsiIdxs(readIpLut(m_Pci, 255, 1, true)), (std::vector<uint32_t>{255}));
    EXPECT_TRUE(readIpLut(m_Pci, 256, 0, true).empty());
}

TEST_F(IpLutReaderTest, FlagBitIsBitZeroOfWordZero)
{
    EXPECT_FALSE(getIpLutBankBit(m_Pci));
    m_Device.poke(0, 0xFFFFFFFE);
    EXPECT_FALSE(getIpLutBankBit(m_Pci));
    m_Device.poke(0, 1);
    EXPECT_TRUE(getIpLutBankBit(m_Pci));
    // Bit 0 of word 0 is still set at this point, yet the base is 0x800 for both arguments:
    // neither the flag nor the argument moves the IP LUT.
    EXPECT_EQ(getIpLutBase(m_Pci, false), 0x800U);
    EXPECT_EQ(getIpLutBase(m_Pci, true), 0x800U);
    EXPECT_EQ(getIpLutSize(), 256U);
}

// The reader lets the mapping's own exception through, so callers have to expect PciError besides
// the range error.
TEST_F(IpLutReaderTest, DeviceErrorsPassThrough)
{
    m_Pci.close();
    EXPECT_THROW(readIpLut(m_Pci, 0, 1, false), Orv::Pci::PciError);
}

class PidLutReaderTest : public ::testing::Test {
protected:
    TempDevice m_Device{getRouterDeviceMemSize()};
    CountingPciIf m_Pci{m_Device.path(), static_cast<int32_t>(getRouterDeviceMemSize()), 0};
};

TEST_F(PidLutReaderTest, ClearedTableHoldsNoEntryInUse)
{
    EXPECT_TRUE(readPidLut(m_Pci, 0, 2048, false).empty());
    EXPECT_EQ(m_Pci.m_Accesses, 1U + 2048U);  // the bank select, then one read per entry
}

// A route decides what is listed, not whether the entry was filled in. Entry 5 has PID 150 but
// neither route, so it is left out here and appears only when everything is asked for. The dump of
// the same table is wider and shows such an entry because it differs from a cleared one.
TEST_F(PidLutReaderTest, ListsEntriesWithEitherRouteInAscendingIndex)
{
    m_Device.writePidLutEntry(2047, PidLutEntry(1, 300, 3, true, true));
    m_Device.writePidLutEntry(9, PidLutEntry(1, 200, 2, true, false));  // OUT_ROUTE only
    m_Device.writePidLutEntry(0, PidLutEntry(1, 100, 1, false, true));  // CPU_ROUTE only
    m_Device.writePidLutEntry(5, PidLutEntry(1, 150, 1, false, false));

    EXPECT_EQ(pids(readPidLut(m_Pci, 0, 2048, false)), (std::vector<uint32_t>{100, 200, 300}));
    // Entry 4 was never written and reports 8191, the PID of a cleared entry.
    EXPECT_EQ(pids(readPidLut(m_Pci, 4, 2, true)), (std::vector<uint32_t>{8191, 150}));
    EXPECT_TRUE(readPidLut(m_Pci, 2048, 0, false).empty());
}

TEST_F(PidLutReaderTest, ReadsTheCurrentBank)
{
    // The same index in both banks with different PIDs, so the PID that comes back tells which
    // bank was read.
    m_Device.writePidLutEntry(0, 3, PidLutEntry(1, 100, 1, false, true));
    m_Device.writePidLutEntry(1, 3, PidLutEntry(1, 111, 1, false, true));

    EXPECT_EQ(getPidLutBase(m_Pci, false), 0x2000U);
    EXPECT_EQ(getPidLutBase(m_Pci, true), 0x3000U);
    EXPECT_EQ(pids(readPidLut(m_Pci, 0, 2048, false)), (std::vector<uint32_t>{100}));

    m_Device.poke(PidLutBankSelectWord, 0xFFFFFFFF);
    // The second argument asks for the other bank and not for bank one: once the select word
    // changes, the two bases trade places.
    EXPECT_EQ(getPidLutBase(m_Pci, false), 0x3000U);
    EXPECT_EQ(getPidLutBase(m_Pci, true), 0x2000U);
    EXPECT_EQ(pids(readPidLut(m_Pci, 0, 2048, false)), (std::vector<uint32_t>{111}));

    m_Device.poke(PidLutBankSelectWord, 0xFFFFFFFE);  // only bit 0 selects
    EXPECT_EQ(pids(readPidLut(m_Pci, 0, 2048, false)), (std::vector<uint32_t>{100}));
}

TEST_F(PidLutReaderTest, FlagBitIsBitZeroOfWordOne)
{
    // Word 0 carries the IP LUT's flag. Setting it while bit 0 of word 1 is clear shows that the
    // two flags are not mixed up.
    m_Device.poke(0, 1);
    m_Device.poke(1, 0xFFFFFFFE);
    EXPECT_FALSE(getPidLutBankBit(m_Pci));
    m_Device.poke(1, 1);
    EXPECT_TRUE(getPidLutBankBit(m_Pci));
    EXPECT_EQ(getPidLutSize(), 2048U);
}

// A range the table does not hold: refused with its text before any read.
struct RangeCase {
    const char* name;
    std::function<void(IMemIf&)> read;
    const char* message;
    // The file whose path is expected in the error text.
    const char* source;
};

class TableRangeTest : public ::testing::TestWithParam<RangeCase> {
protected:
    // A router device serves the IP LUT cases too, because a refused range never gets as far as
    // reading it.
    TempDevice m_Device{getRouterDeviceMemSize()};
    CountingPciIf m_Pci{m_Device.path(), static_cast<int32_t>(getRouterDeviceMemSize()), 0};
};

TEST_P(TableRangeTest, RefusesBeforeReadingAnything)
{
    const RangeCase& c = GetParam();
    EXPECT_THAT([&] { c.read(m_Pci); }, ThrowsMessage<Orv::CppUtil::InvalidArgumentError>(
                                            errorText(std::string("Invalid Argument Error: ") + c.message, c.source)));
    // For the PID LUT this includes the bank select, so the range check has to come before the
    // bank is looked up.
    EXPECT_EQ(m_Pci.m_Accesses, 0U);
}

const char* const IpSource = "components/orv_userspace_drivers/src/drivers/vek/ts/diag/iplut_diag.cpp";
const char* const PidSource = "components/orv_userspace_drivers/src/drivers/vek/ts/diag/pidlut_diag.cpp";

// 2000 + 49 = 2049 is one past the 2048 entries. The wrapping cases add up to 0 in 32 bits, for
// example 0x800 + 0xFFFFF800, and have to be refused all the same. Offset 257 with count 0 fails
// although it asks for nothing, while 256 with count 0 is accepted in the IP LUT tests above.
INSTANTIATE_TEST_SUITE_P(
    Ranges, TableRangeTest,
    ::testing::Values(
        RangeCase{"IpPastEnd", [](IMemIf& m) { readIpLut(m, 200, 100, false); },
                  "Offset (200) and count (100) exceeds the size (256) of the VEK IP LUT.", IpSource},
        RangeCase{"IpOneMore", [](IMemIf& m) { readIpLut(m, 0, 257, true); },
                  "Offset (0) and count (257) exceeds the size (256) of the VEK IP LUT.", IpSource},
        RangeCase{"IpEmptyPastEnd", [](IMemIf& m) { readIpLut(m, 257, 0, false); },
                  "Offset (257) and count (0) exceeds the size (256) of the VEK IP LUT.", IpSource},
        RangeCase{"IpOffsetWrapping", [](IMemIf& m) { readIpLut(m, 0xFFFFFFFF, 1, false); },
                  "Offset (4294967295) and count (1) exceeds the size (256) of the VEK IP LUT.", IpSource},
        RangeCase{"IpCountWrapping", [](IMemIf& m) { readIpLut(m, 1, 0xFFFFFFFF, false); },
                  "Offset (1) and count (4294967295) exceeds the size (256) of the VEK IP LUT.", IpSource},
        RangeCase{"PidPastEnd", [](IMemIf& m) { readPidLut(m, 2000, 49, false); },
                  "Offset (2000) and count (49) exceeds the size (2048) of the VEK PID LUT.", PidSource},
        RangeCase{"PidOffsetWrapping", [](IMemIf& m) { readPidLut(m, 0xFFFFFFFF, 1, true); },
                  "Offset (4294967295) and count (1) exceeds the size (2048) of the VEK PID LUT.", PidSource},
        RangeCase{"PidCountWrapping", [](IMemIf& m) { readPidLut(m, 0x800, 0xFFFFF800, false); },
                  "Offset (2048) and count (4294965248) exceeds the size (2048) of the VEK PID LUT.", PidSource}),
    caseName);

}  // namespace
