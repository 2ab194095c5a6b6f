/*
 * Feeds one numbered byte stream to a RecordAssembler in reads of chosen sizes and collects what
 * its callback hands over. The result must equal the stream cut off at its last record bound, and
 * the remainder must show up in pendingBytes. The cases differ in how the stream is cut and how
 * long it is, so that records are joined from parts, split from larger reads or left unfinished.
 */
#include "orv/testing/record_assembler.h"

#include <cstddef>
#include <cstdint>
#include <numeric>
#include <vector>

#include <gtest/gtest.h>

#include "orv/testsupport/case_name.h"

namespace {

using Orv::Testing::RecordAssembler;

constexpr std::size_t RecordSize = 192;

struct ChunkingCase {
    const char* name;
    std::vector<std::size_t> reads;  // the sizes of the reads, in order
};

class RecordAssemblerTest : public ::testing::TestWithParam<ChunkingCase> {};

// Whatever the reads, the records come out whole and in order, and only the
// bytes of a record not yet complete stay behind.
TEST_P(RecordAssemblerTest, HandsOverEveryWholeRecordInOrder)
{
    const std::vector<std::size_t>& reads = GetParam().reads;
    std::vector<uint8_t> stream(std::accumulate(reads.begin(), reads.end(), std::size_t{0}));
    std::iota(stream.begin(), stream.end(), uint8_t{1});  // 192 is no multiple of 256: records differ
    RecordAssembler assembler;
    std::vector<uint8_t> handed;
    std::size_t offset = 0;
    for (const std::size_t size : reads) {
        // The bytes are copied inside the callback, so the check needs nothing of the pointer once
        // add returns. A call with a count of zero is a failure.
        assembler.add(stream.data() + offset, size, [&](const uint8_t* records, std::size_t count) {
            EXPECT_GT(count, 0U);
            handed.insert(handed.end(), records, records + count * RecordSize);
        });
        offset += size;
    }
    // The division rounds down to whole records: 300 bytes give 192 handed over and 108 pending.
    const std::size_t whole = stream.size() / RecordSize * RecordSize;
    EXPECT_EQ(handed, std::vector<uint8_t>(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(whole)));
    EXPECT_EQ(assembler.pendingBytes(), stream.size() - whole);
}

INSTANTIATE_TEST_SUITE_P(Reads, RecordAssemblerTest,
                         ::testing::Values(ChunkingCase{"OneReadOfThreeRecords", {3 * RecordSize}},
                                           ChunkingCase{"ReadsOnRecordBounds", {RecordSize, 2 * RecordSize}},
                                           ChunkingCase{"ReadsAcrossRecordBounds", {100, 200, 1, 275}},
                                           ChunkingCase{"ARecordCompletedInSeveralReads", {50, 50, 50, 42}},
                                           ChunkingCase{"AnEmptyRead", {100, 0, 92}},
                                           ChunkingCase{"EndingPartWay", {RecordSize + 108}}),
                         Orv::Testing::caseName);

}  // namespace
