// plain_record_writer TSFILE OUTPUT TSIIDX: the baseline of the throughput
// figures. Reads the TS file through a 64 KiB buffer, as tarquel does, puts
// each 188-byte packet behind the 4-byte TSIIDX and writes every 192-byte
// record with one write(); nothing else. Exit status 0, or 1 on an error.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t PacketSize = 188;
constexpr size_t HeaderSize = 4;
constexpr size_t RecordSize = HeaderSize + PacketSize;
constexpr size_t ReadSize = 64 * 1024;

int fail(const char* what)
{
    std::perror(what);
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s TSFILE OUTPUT TSIIDX\n", argv[0]);
        return 1;
    }
    const int in = ::open(argv[1], O_RDONLY);
    const int out = ::open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in == -1 || out == -1) {
        return fail("open");
    }
    const auto tsiidx = static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 0));
    uint8_t record[RecordSize];
    for (size_t byte = 0; byte < HeaderSize; ++byte) {
        record[byte] = static_cast<uint8_t>(tsiidx >> (8 * byte));
    }
    static uint8_t buffer[ReadSize];
    size_t filled = 0;
    ssize_t got = 0;
    while ((got = ::read(in, buffer + filled, ReadSize - filled)) > 0) {
        filled += static_cast<size_t>(got);
        size_t at = 0;
        for (; filled - at >= PacketSize; at += PacketSize) {
            std::memcpy(record + HeaderSize, buffer + at, PacketSize);
            if (::write(out, record, RecordSize) != static_cast<ssize_t>(RecordSize)) {
                return fail("write");
            }
        }
        std::memmove(buffer, buffer + at, filled - at);
        filled -= at;
    }
    if (got < 0) {
        return fail("read");
    }
    ::close(in);
    return ::close(out) == 0 ? 0 : fail("close");
}
