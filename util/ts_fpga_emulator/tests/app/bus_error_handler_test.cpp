// The handler of SIGBUS in a child process of its own, as the death tests
// run it: a fault on a device mapping names the device, every other SIGBUS
// keeps its default action.
#include "bus_error_handler.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "orv/testsupport/case_name.h"
#include "orv/userspace_drivers/interfaces/pci/pciif.h"
#include "orv/userspace_drivers/testsupport/temp_device.h"

namespace {

using Orv::Testing::TempDevice;

constexpr uint32_t DeviceSize = 0x4000;

class BusErrorHandlerDeathTest : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }

    TempDevice m_Device{DeviceSize};
};

TEST_F(BusErrorHandlerDeathTest, FaultOnADeviceCutShortNamesTheDevice)
{
    EXPECT_EXIT(
        {
            Orv::Utils::installBusErrorHandler();
            Orv::Pci::PciIf pci(m_Device.path(), DeviceSize, 0);
            ::truncate(m_Device.path().c_str(), 0);
            pci.read32(0x800);
        },
        ::testing::ExitedWithCode(1),
        // The child of a threadsafe death test makes a device of its own,
        // whose path the parent does not know; the real binary's test sees it.
        ::testing::AllOf(::testing::StartsWith("TARQUEL - fatal Error: Bus error on the memory mapped from device: " +
                                               std::filesystem::temp_directory_path().string()),
                         ::testing::EndsWith(" (16384 bytes at offset 0); the device, or the file standing in for it, "
                                             "no longer backs the mapping.\n")));
}

struct OtherBusErrorCase {
    const char* name;
    // Makes a SIGBUS that no device mapping explains.
    void (*raise)(const std::string& path);
};

class OtherBusErrorTest : public BusErrorHandlerDeathTest, public ::testing::WithParamInterface<OtherBusErrorCase> {};

TEST_P(OtherBusErrorTest, KeepsTheDefaultAction)
{
    EXPECT_EXIT(
        {
            Orv::Utils::installBusErrorHandler();
            GetParam().raise(m_Device.path());
        },
        ::testing::KilledBySignal(SIGBUS), "");
}

// A mapping of the file made past the device interface, so not registered.
void faultOnAnUnregisteredMapping(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDWR);
    auto* words = static_cast<volatile uint32_t*>(::mmap(nullptr, DeviceSize, PROT_READ, MAP_SHARED, fd, 0));
    ::ftruncate(fd, 0);
    static_cast<void>(words[0x800]);
}

void sendToItself(const std::string& /*path*/)
{
    ::kill(::getpid(), SIGBUS);
}

INSTANTIATE_TEST_SUITE_P(Causes, OtherBusErrorTest,
                         ::testing::Values(OtherBusErrorCase{"FaultOnAnUnregisteredMapping",
                                                             faultOnAnUnregisteredMapping},
                                           OtherBusErrorCase{"SentByKill", sendToItself}),
                         Orv::Testing::caseName);

}  // namespace
