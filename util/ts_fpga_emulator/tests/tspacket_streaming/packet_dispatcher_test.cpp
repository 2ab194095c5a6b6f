/*
 * Drives the dispatcher against plain files, FIFOs and failing devices, then reads back what
 * arrived and compares it byte for byte. A record is 192 bytes: a four-byte index, lowest byte
 * first, followed by the 188-byte packet. Tests that read a FIFO to its end destroy the dispatcher
 * first, because the reader sees the end of the file only once the writing side is closed. Stop
 * signals decide how long a dispatch may wait: an unrequested one lets it wait for the device, a
 * requested one makes it give up.
 */
#include "tspacket_streaming/packet_dispatcher.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "orv/cpp_utils/errors.h"
#include "orv/logging/testsupport/recording_logsystem.h"
#include "orv/testsupport/case_name.h"
#include "orv/ts/ts_errors.h"
#include "part_taking_dispatcher.h"
#include "ts_test_files.h"
#include "tspacket_streaming/stop_signal.h"

namespace {

using namespace Orv::Testing;
using Orv::Utils::PacketDispatcher;
using Orv::Utils::StopSignal;
using Delivery = PacketDispatcher::Delivery;
using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

// Gives each test a temporary directory for its device and a recorded log. The sink is installed
// before a test creates its dispatcher, so that the message from the dispatcher's destruction is
// caught too.
class PacketDispatcherTest : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        m_Sink = installRecordingLogsystem();
    }

    // Writes the index over the first four bytes of the container, lowest byte first whatever the
    // host's byte order: 5 becomes 5, 0, 0, 0 and 0x0102 becomes 2, 1, 0, 0. The packet bytes
    // behind them stay as containerOf() set them.
    static Orv::Ts::LowlevInTSPacket record(uint32_t tsiidx, const PacketBytes& bytes)
    {
        Orv::Ts::LowlevInTSPacket packet = containerOf(bytes);
        for (uint32_t byte = 0; byte < 4; ++byte) {
            packet.getWriteData()[byte] = static_cast<uint8_t>(tsiidx >> (8 * byte));
        }
        return packet;
    }

    // A signal whose stop is already requested. The caller owns it and must keep it alive for the
    // whole dispatch; a temporary in the call expression does live that long.
    static std::unique_ptr<StopSignal> stopped()
    {
        auto stop = std::make_unique<StopSignal>();
        stop->request();
        return stop;
    }

    std::shared_ptr<RecordingSink> m_Sink;
    // No test requests this stop, so a dispatch with it waits as long as the device needs and ends
    // only by success or an error.
    const StopSignal m_Caller;
};

TEST_F(PacketDispatcherTest, WritesTheWholeContainerUnchanged)
{
    // A packet without the 0x47 sync byte must go through as it is: the dispatcher copies the
    // container and does not check its content.
    PacketBytes noSync = packetBytes(0x123, 7);
    noSync[0] = 0x00;
    const std::string device = path("device");
    {
        PacketDispatcher dispatcher(device);
        Orv::Ts::LowlevInTSPacket first = record(5, packetBytes(0x100, 1));
        Orv::Ts::LowlevInTSPacket second = record(255, noSync);
        dispatcher.dispatch(first, m_Caller);
        dispatcher.dispatch(second, m_Caller);
    }
    const std::vector<uint8_t> bytes = readBytes(device);
    ASSERT_EQ(bytes.size(), 2 * RecordSize);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4), (std::vector<uint8_t>{5, 0, 0, 0}));
    const PacketBytes firstPacket = packetBytes(0x100, 1);
    EXPECT_TRUE(std::equal(firstPacket.begin(), firstPacket.end(), bytes.begin() + 4));
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 192, bytes.begin() + 196), (std::vector<uint8_t>{255, 0, 0, 0}));
    EXPECT_TRUE(std::equal(noSync.begin(), noSync.end(), bytes.begin() + 196));
    // The dispatcher's scope has ended by now, so its destruction must have been logged exactly
    // once.
    EXPECT_EQ(m_Sink->count(spdlog::level::debug, "Destroy PacketDispatcher"), 1u);
}

TEST_F(PacketDispatcherTest, EmptiesAnExistingFile)
{
    const std::string device = path("device");
    // The old content is one valid packet. Construction alone has to remove it, as nothing is
    // dispatched here.
    writeFile(device, {packetBytes(1, 1)});
    PacketDispatcher dispatcher(device);
    EXPECT_TRUE(readBytes(device).empty());
}

TEST_F(PacketDispatcherTest, EachRecordReachesTheDeviceBeforeTheCallReturns)
{
    const std::string device = path("device");
    PacketDispatcher dispatcher(device);
    Orv::Ts::LowlevInTSPacket packet = record(1, packetBytes(0x42, 1));
    dispatcher.dispatch(packet, m_Caller);
    // The dispatcher is still alive, so the record cannot have reached the file through a flush at
    // destruction.
    EXPECT_EQ(readBytes(device).size(), RecordSize);
}

// More records than the FIFO holds: the writer waits for the reader.
TEST_F(PacketDispatcherTest, DeliversWholeRecordsThroughAFifo)
{
    // 1000 records are 192000 bytes, well above the 65536 that a Linux pipe holds by default, so
    // the writer has to block part of the way through.
    constexpr uint32_t Records = 1000;
    const std::string fifo = path("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::vector<uint8_t> received;
    FifoReader reader(fifo, appendingTo(received));
    {
        PacketDispatcher dispatcher(fifo);
        for (uint32_t serial = 0; serial < Records; ++serial) {
            Orv::Ts::LowlevInTSPacket packet = record(9, packetBytes(0x42, serial));
            EXPECT_EQ(dispatcher.dispatch(packet, m_Caller), Delivery::Written);
        }
    }
    ASSERT_TRUE(reader.drain());
    ASSERT_EQ(received.size(), Records * RecordSize);
    for (uint32_t serial = 0; serial < Records; ++serial) {
        EXPECT_EQ(received[serial * RecordSize], 9);
        // The serial lies in the packet, behind the four index bytes. Comparing it with the
        // position in the stream shows loss, repetition and reordering alike.
        EXPECT_EQ(serialOf(&received[serial * RecordSize + 4]), serial);
    }
}

// Starting before the reader is a normal way to use a FIFO: neither the
// construction nor a cancelled record waits for one.
TEST_F(PacketDispatcherTest, AFifoWithoutAReaderIsOpenedByTheFirstRecordThatFindsOne)
{
    const std::string fifo = path("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Held by pointer so that the test can close the writing side with reset() before it drains
    // the reader, while the FIFO is still in use up to there.
    auto dispatcher = std::make_unique<PacketDispatcher>(fifo);
    Orv::Ts::LowlevInTSPacket dropped = record(2, packetBytes(0x42, 1));
    EXPECT_EQ(dispatcher->dispatch(dropped, *stopped()), Delivery::NotWritten);

    std::vector<uint8_t> received;
    FifoReader reader(fifo, appendingTo(received));
    Orv::Ts::LowlevInTSPacket sent = record(2, packetBytes(0x42, 2));
    EXPECT_EQ(dispatcher->dispatch(sent, m_Caller), Delivery::Written);
    dispatcher.reset();
    ASSERT_TRUE(reader.drain());
    ASSERT_EQ(received.size(), RecordSize);
    // Serial 2 alone arrives: the dropped record with serial 1 was not kept back for a later
    // delivery.
    EXPECT_EQ(serialOf(&received[4]), 2u);
}

// A reader that has the FIFO open but takes nothing: records go in whole
// until it is full, then the cancelled caller gives up without a byte of its
// record written.
TEST_F(PacketDispatcherTest, ARecordThatAStalledReaderDoesNotTakeIsNotWrittenAtAll)
{
    const std::string fifo = path("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // O_NONBLOCK lets this open succeed without a writer; a plain read-only open of a FIFO would
    // block here, before the dispatcher exists.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_NE(reader, -1);
    uint32_t written = 0;
    {
        PacketDispatcher dispatcher(fifo);
        const std::unique_ptr<StopSignal> cancelled = stopped();
        Orv::Ts::LowlevInTSPacket packet = record(4, packetBytes(0x42, 0));
        // The stop is requested from the start, yet records that fit are still written. The loop
        // ends at the first record that finds no room, and the same packet can be sent again since
        // a dispatch does not use it up.
        while (dispatcher.dispatch(packet, *cancelled) == Delivery::Written) {
            ++written;
        }
    }
    // The buffer is larger than all that was counted, so a part of the refused record would show
    // up as extra bytes in the count instead of being cut off by the read.
    std::vector<uint8_t> received(2 * (written + 1) * RecordSize);
    const ssize_t count = ::read(reader, received.data(), received.size());
    ::close(reader);
    EXPECT_GT(written, 0u);
    EXPECT_EQ(count, static_cast<ssize_t>(written * RecordSize));
}

// The device takes part of a record and then nothing: the stop, requested
// while the record waits for room, gives it up after its grace rather than
// waiting for the rest for good, and leaves the device failed, as any record
// after it would be out of step.
TEST_F(PacketDispatcherTest, ARecordThatTheDeviceTookInPartIsGivenUpOnceTheStopComes)
{
    const std::string fifo = path("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_NE(reader, -1);
    // The device takes 2 * 192 + 96 = 480 bytes: two whole records, then half of the third. The
    // next write is refused with EAGAIN.
    PartTakingDispatcher dispatcher(fifo, 2);
    Orv::Ts::LowlevInTSPacket packet = record(4, packetBytes(0x42, 0));
    StopSignal stop;
    EXPECT_EQ(dispatcher.dispatch(packet, stop), Delivery::Written);
    EXPECT_EQ(dispatcher.dispatch(packet, stop), Delivery::Written);
    // The third dispatch blocks, so it runs on its own thread. Waiting for the refusal before the
    // stop ensures that half the record is already taken; an earlier stop could find the record
    // still unwritten and get a different answer.
    std::future<Delivery> third = std::async(std::launch::async, [&] { return dispatcher.dispatch(packet, stop); });
    ASSERT_TRUE(dispatcher.waitForRefusal());
    EXPECT_EQ(third.wait_for(std::chrono::seconds(0)), std::future_status::timeout) << "gave up unstopped";
    stop.request();
    EXPECT_EQ(third.get(), Delivery::GivenUp);
    // The unrequested signal shows that the error comes from the failed device and not from a
    // stop. The reading end stays open until after this call, so a missing reader is not the cause
    // either.
    EXPECT_THROW(dispatcher.dispatch(packet, m_Caller), Orv::CppUtil::IOError);
    ::close(reader);
}

// Records of several callers, some of whom stop while they wait for the
// turn behind one that waits for the reader: the others' records all arrive,
// whole and each caller's in its order.
TEST_F(PacketDispatcherTest, CallersThatStopWhileWaitingForTheTurnHoldUpNoOther)
{
    constexpr uint32_t Callers = 6;
    constexpr uint32_t Records = 300;
    const std::string fifo = path("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto dispatcher = std::make_unique<PacketDispatcher>(fifo);
    std::vector<std::unique_ptr<StopSignal>> stops;
    std::vector<std::thread> callers;
    // All signals exist before the first thread starts, since the threads read this vector and a
    // later push_back could move its elements under them.
    for (uint32_t caller = 0; caller < Callers; ++caller) {
        stops.push_back(std::make_unique<StopSignal>());
    }
    for (uint32_t caller = 0; caller < Callers; ++caller) {
        callers.emplace_back([&, caller] {
            for (uint32_t serial = 0; serial < Records; ++serial) {
                Orv::Ts::LowlevInTSPacket packet = record(caller, packetBytes(0x42, serial));
                if (dispatcher->dispatch(packet, *stops[caller]) != Delivery::Written) {
                    break;
                }
            }
            // Reached after a stop as well as after the last record, so a caller that leaves early
            // ends its run like the others.
            dispatcher->endRun(*stops[caller]);
        });
    }
    // Callers 0, 2 and 4 stop while the FIFO has no reader yet, so no record can have been
    // written. The request alone does not wake a caller that waits for its turn; interruptWaits()
    // after it makes the waiters look at their signals again.
    for (uint32_t caller = 0; caller < Callers; caller += 2) {
        stops[caller]->request();
        dispatcher->interruptWaits();
    }
    std::vector<uint8_t> received;
    FifoReader reader(fifo, appendingTo(received));
    for (std::thread& caller : callers) {
        caller.join();
    }
    dispatcher.reset();  // the reader's end of the file
    ASSERT_TRUE(reader.drain());
    ASSERT_EQ(received.size() % RecordSize, 0u);
    // The next serial expected from each caller. Callers may interleave freely, but each one's
    // serials must run 0, 1, 2 and so on without a gap, which also holds for the records of a
    // stopped caller.
    std::vector<uint32_t> next(Callers, 0);
    for (size_t offset = 0; offset < received.size(); offset += RecordSize) {
        const uint32_t caller = received[offset];
        ASSERT_LT(caller, Callers);
        EXPECT_EQ(serialOf(&received[offset + 4]), next[caller]++);
    }
    // Only the callers that were not stopped must have delivered all 300. A stopped one may still
    // write when the turn is free and there is room, so its count is left open.
    for (uint32_t caller = 1; caller < Callers; caller += 2) {
        EXPECT_EQ(next[caller], Records) << "caller " << caller;
    }
}

struct FailingDeviceCase {
    const char* name;
    const char* device;
};

class PacketDispatcherFailureTest : public PacketDispatcherTest,
                                    public ::testing::WithParamInterface<FailingDeviceCase> {};

// A full device fails only in the flush of the buffered stream: the first
// record must fail, not the one after it.
TEST_P(PacketDispatcherFailureTest, FirstRecordRaisesTheWriteErrorAndSoDoesEveryLaterOne)
{
    const std::string device = GetParam().device;
    PacketDispatcher dispatcher(device);
    Orv::Ts::LowlevInTSPacket packet = record(1, packetBytes(0x42, 1));
    // The text ends at the colon before the line number, so the test does not depend on where in
    // the source the error is raised.
    const std::string text = "IOErrorr: Failed writing TS packets to file: \"" + device + "\"(" +
                             "../util/ts_fpga_emulator/src/tspacket_streaming/packet_dispatcher.cpp:";
    EXPECT_THAT([&] { dispatcher.dispatch(packet, m_Caller); }, ThrowsMessage<Orv::CppUtil::IOError>(HasSubstr(text)));
    EXPECT_THROW(dispatcher.dispatch(packet, m_Caller), Orv::CppUtil::IOError);
}

// The first device opens but refuses every byte, the second cannot be opened at all. Both must
// report at the first dispatch, so the constructor has to come through without throwing.
INSTANTIATE_TEST_SUITE_P(Devices, PacketDispatcherFailureTest,
                         ::testing::Values(FailingDeviceCase{"Full", "/dev/full"},
                                           FailingDeviceCase{"Unopenable", "/nonexistent-dir/pktio"}),
                         Orv::Testing::caseName);

TEST_F(PacketDispatcherTest, DeadPacketIsRefusedAndNothingIsWritten)
{
    const std::string device = path("device");
    PacketDispatcher dispatcher(device);
    Orv::Ts::LowlevInTSPacket packet = record(1, packetBytes(0x42, 1));
    // Moving the packet away leaves the source dead. The dispatcher must notice that before it
    // writes anything, or the index or a part of a record would end up in the file.
    Orv::Ts::LowlevInTSPacket taker(std::move(packet));
    EXPECT_THAT([&] { dispatcher.dispatch(packet, m_Caller); },
                ThrowsMessage<Orv::Ts::TsPacketError>(HasSubstr("Cannot get write data pointer. Object is dead.")));
    EXPECT_TRUE(readBytes(device).empty());
}

// The file size limit lets the write that crosses it take part of a record,
// then fails the rest: the file is cut back to its whole records before the
// error. In a forked child, as the limit and its signal are the process's.
TEST_F(PacketDispatcherTest, AFileCutShortByAFailedWriteKeepsOnlyWholeRecords)
{
    // 5 * 192 + 40 = 1000 bytes: five records fit, and the sixth gets 40 bytes in before the limit
    // stops it.
    constexpr rlim_t Limit = 5 * RecordSize + 40;
    const std::string device = path("device");
    const auto writeUntilTheLimit = [&] {
        // By default the signal would kill the process at the limit; ignored, it lets the write
        // fail with an error that the dispatcher can handle.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{Limit, Limit};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        PacketDispatcher dispatcher(device);
        Orv::Ts::LowlevInTSPacket packet = record(1, packetBytes(0x42, 1));
        try {
            while (true) {
                dispatcher.dispatch(packet, m_Caller);
            }
        } catch (const Orv::CppUtil::IOError& error) {
            // The parent sees only the child's exit status and its stderr, so the error text has
            // to be printed to be matched.
            std::fputs(error.what(), stderr);
            std::exit(0);
        }
    };
    EXPECT_EXIT(writeUntilTheLimit(), ::testing::ExitedWithCode(0),
                "Failed writing TS packets to file: \"" + device + "\"");
    // The file outlives the child, so the parent can measure it: 960 bytes, with the 40 of the
    // sixth record cut off again.
    EXPECT_EQ(std::filesystem::file_size(device), 5 * RecordSize);
}

}  // namespace
