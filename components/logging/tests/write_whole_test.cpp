#include "orv/logging/write_whole.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "orv/testsupport/case_name.h"

namespace {

using namespace std::chrono_literals;

// A pipe that the test fills and reads itself.
class Pipe {
public:
    // The read end always blocks: only the writer's mode is under test.
    explicit Pipe(bool nonBlocking)
    {
        EXPECT_EQ(::pipe(m_Ends), 0);
        if (nonBlocking) {
            ::fcntl(m_Ends[1], F_SETFL, ::fcntl(m_Ends[1], F_GETFL) | O_NONBLOCK);
        }
    }
    ~Pipe()
    {
        ::close(m_Ends[0]);
        ::close(m_Ends[1]);
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    int writeEnd() const { return m_Ends[1]; }

    // Until a write would block, whatever the write end's own mode.
    void fill() const
    {
        const int flags = ::fcntl(m_Ends[1], F_GETFL);
        ::fcntl(m_Ends[1], F_SETFL, flags | O_NONBLOCK);
        const std::string page(4096, 'x');
        while (::write(m_Ends[1], page.data(), page.size()) > 0) {
        }
        ::fcntl(m_Ends[1], F_SETFL, flags);
    }

    std::string read(std::size_t size) const
    {
        std::string bytes;
        char buffer[4096];
        while (bytes.size() < size) {
            const ssize_t count = ::read(m_Ends[0], buffer, sizeof buffer);
            if (count <= 0) {
                break;
            }
            bytes.append(buffer, static_cast<std::size_t>(count));
        }
        return bytes;
    }

private:
    int m_Ends[2] = {-1, -1};
};

std::string text(std::size_t size)
{
    std::string bytes;
    for (std::size_t index = 0; index < size; ++index) {
        bytes.push_back(static_cast<char>('a' + index % 26));
    }
    return bytes;
}

struct WriteCase {
    const char* name;
    bool nonBlocking;
    std::chrono::milliseconds wait;
};

class WriteWholeTest : public ::testing::TestWithParam<WriteCase> {};

// Longer than a pipe takes at once, read while it is written: every byte
// arrives, in order.
TEST_P(WriteWholeTest, WritesEveryByteToAReader)
{
    const Pipe pipe(GetParam().nonBlocking);
    pipe.fill();
    const std::string sent = text(8 * PIPE_BUF + 17);
    std::string received;
    std::thread reader([&] { received = pipe.read(64 * 1024 + sent.size()); });
    const bool written = Orv::Log::writeWhole(pipe.writeEnd(), sent, GetParam().wait);
    reader.join();
    EXPECT_TRUE(written);
    ASSERT_EQ(received.size(), 64 * 1024 + sent.size());
    EXPECT_EQ(received.substr(64 * 1024), sent);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, WriteWholeTest,
    ::testing::Values(WriteCase{"BlockingUnbounded", false, Orv::Log::WaitForRoomAsLongAsItTakes},
                      WriteCase{"NonBlockingUnbounded", true, Orv::Log::WaitForRoomAsLongAsItTakes},
                      WriteCase{"BlockingBounded", false, 10s}, WriteCase{"NonBlockingBounded", true, 10s}),
    Orv::Testing::caseName);

// A descriptor that takes nothing gives the caller up at the bound, even
// one that would block in write().
TEST(WriteWholeBoundTest, GivesUpOnAFullPipeThatNobodyReads)
{
    for (const bool nonBlocking : {false, true}) {
        SCOPED_TRACE(nonBlocking ? "non-blocking" : "blocking");
        const Pipe pipe(nonBlocking);
        pipe.fill();
        EXPECT_FALSE(Orv::Log::writeWhole(pipe.writeEnd(), "a line\n", 50ms));
    }
}

TEST(WriteWholeBoundTest, ReportsADescriptorThatFails)
{
    EXPECT_FALSE(Orv::Log::writeWhole(-1, "a line\n", 50ms));
    EXPECT_FALSE(Orv::Log::writeWhole(-1, "a line\n", Orv::Log::WaitForRoomAsLongAsItTakes));
}

}  // namespace
