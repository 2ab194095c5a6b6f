#include "orv/testing/fifo_reader.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <numeric>
#include <string>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "orv/testsupport/case_name.h"
#include "orv/testsupport/temp_directory.h"
#include "orv/testsupport/wait_until.h"

namespace {

using Orv::Testing::FifoReader;

// A FIFO with the test as its writer; the sink keeps what the reader hands
// over, and may ask once to pause, when it has that many bytes.
class FifoReaderTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(::mkfifo(m_Path.c_str(), 0600), 0); }
    void TearDown() override { closeWriter(); }

    // Non-blocking, so that a full FIFO shows as a short write.
    void openWriter()
    {
        m_Writer = ::open(m_Path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_NE(m_Writer, -1);
    }
    void closeWriter()
    {
        if (m_Writer != -1) {
            ::close(m_Writer);
            m_Writer = -1;
        }
    }
    // Writes all of data, waiting while the FIFO is full.
    void writeAll(const std::vector<uint8_t>& data)
    {
        std::size_t done = 0;
        while (done < data.size()) {
            const ssize_t took = ::write(m_Writer, data.data() + done, data.size() - done);
            if (took > 0) {
                done += static_cast<std::size_t>(took);
                continue;
            }
            pollfd room{m_Writer, POLLOUT, 0};
            ASSERT_EQ(::poll(&room, 1, 10000), 1);
        }
    }
    // For a reader that reads nothing: writes until the FIFO takes no more
    // and returns what it took.
    std::vector<uint8_t> fill()
    {
        std::vector<uint8_t> written;
        uint8_t next = 0;
        while (true) {
            std::vector<uint8_t> chunk(192);
            std::iota(chunk.begin(), chunk.end(), next);
            const ssize_t took = ::write(m_Writer, chunk.data(), chunk.size());
            if (took <= 0) {
                return written;
            }
            written.insert(written.end(), chunk.begin(), chunk.begin() + took);
            next = static_cast<uint8_t>(next + 192);
        }
    }

    FifoReader::Sink keep(std::size_t pauseAfter = SIZE_MAX)
    {
        return [this, pauseAfter](const uint8_t* data, std::size_t size) {
            const std::lock_guard<std::mutex> lock(m_Mutex);
            const bool before = m_Received.size() < pauseAfter;
            m_Received.insert(m_Received.end(), data, data + size);
            return !(before && m_Received.size() >= pauseAfter);
        };
    }
    std::vector<uint8_t> received()
    {
        const std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Received;
    }

    Orv::Testing::TempDirectory m_Dir;
    std::string m_Path = m_Dir.file("data");
    int m_Writer = -1;
    std::mutex m_Mutex;
    std::vector<uint8_t> m_Received;
};

TEST_F(FifoReaderTest, HandsOverEveryByteInOrderUntilTheWriterCloses)
{
    FifoReader reader(m_Path, keep());
    openWriter();
    std::vector<uint8_t> written(1 << 20);  // many times what the FIFO holds
    std::iota(written.begin(), written.end(), uint8_t{0});
    writeAll(written);
    closeWriter();
    ASSERT_TRUE(reader.drain());
    EXPECT_EQ(received(), written);
    EXPECT_EQ(reader.records(), written.size() / 192);
}

TEST_F(FifoReaderTest, APausedReaderLeavesTheFifoFullAndReadsOnWhenResumed)
{
    FifoReader reader(m_Path, keep());
    openWriter();
    reader.pause();
    const std::vector<uint8_t> written = fill();
    EXPECT_TRUE(reader.full());
    EXPECT_EQ(reader.bytes(), 0U);
    reader.resume();
    ASSERT_TRUE(Orv::Testing::waitUntil([&] { return reader.bytes() == written.size(); }));
    EXPECT_FALSE(reader.full());
    EXPECT_EQ(received(), written);
}

TEST_F(FifoReaderTest, ASinkThatAsksToPauseStopsTheReading)
{
    FifoReader reader(m_Path, keep(1));
    openWriter();
    const std::vector<uint8_t> first(192, 0x47);
    writeAll(first);
    ASSERT_TRUE(Orv::Testing::waitUntil([&] { return reader.bytes() == first.size(); }));
    const std::vector<uint8_t> second = fill();
    EXPECT_EQ(reader.bytes(), first.size()) << "nothing after the pause was read";
    closeWriter();
    ASSERT_TRUE(reader.drain()) << "draining resumes";
    EXPECT_EQ(reader.bytes(), first.size() + second.size());
}

struct AllowanceCase {
    const char* name;
    uint64_t records;
    uint64_t readBytes;  // of the ten records written
};

class FifoReaderAllowanceTest : public FifoReaderTest, public ::testing::WithParamInterface<AllowanceCase> {};

// Everything waits in the FIFO before the reader may take any of it, so one
// read takes all that the allowance lets through.
TEST_P(FifoReaderAllowanceTest, ReadsNoFurtherThanTheRecordsAllowed)
{
    const AllowanceCase& c = GetParam();
    FifoReader reader(m_Path, keep());
    reader.pause();
    openWriter();
    writeAll(std::vector<uint8_t>(10 * 192, 0x47));
    reader.allowUpTo(c.records);
    reader.resume();
    ASSERT_TRUE(Orv::Testing::waitUntil([&] { return reader.bytes() >= c.readBytes; }));
    reader.pause();
    EXPECT_EQ(reader.bytes(), c.readBytes);
}

INSTANTIATE_TEST_SUITE_P(Allowances, FifoReaderAllowanceTest,
                         ::testing::Values(AllowanceCase{"OneRecord", 1, 192}, AllowanceCase{"AllTen", 10, 10 * 192},
                                           AllowanceCase{"MoreThanTheirBytesCanCount", UINT64_MAX / 192 + 1, 10 * 192},
                                           AllowanceCase{"AsManyAsCanBeAsked", UINT64_MAX, 10 * 192}),
                         Orv::Testing::caseName);

// Neither a writer that never came nor one that still holds the FIFO open
// keeps the reader from ending.
TEST_F(FifoReaderTest, EndsWhetherOrNotAWriterCameOrWent)
{
    {
        FifoReader reader(m_Path, keep());
        EXPECT_FALSE(reader.drain(std::chrono::milliseconds(20)));
    }
    FifoReader reader(m_Path, keep());
    openWriter();
    writeAll(std::vector<uint8_t>(192, 0x47));
    EXPECT_TRUE(Orv::Testing::waitUntil([&] { return reader.bytes() > 0; }));
}

TEST(FifoReaderOpenTest, ThrowsWhenTheFifoCannotBeOpened)
{
    EXPECT_THROW(FifoReader("/nonexistent/fifo", [](const uint8_t*, std::size_t) { return true; }), std::system_error);
}

}  // namespace
