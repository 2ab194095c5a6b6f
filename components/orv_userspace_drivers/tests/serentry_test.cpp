/*
 * Runs one set of tests over two lookup-table entry classes, covering the conversion between
 * fields and 32-bit words that both share. A raw word pattern goes in through setSerializedData,
 * and the outcome is judged by operator== and by the words that serialize() packs. A
 * default-constructed entry stands for the cleared state throughout.
 */
#include "orv/userspace_drivers/drivers_misc/serentry.h"

#include <cstdint>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "orv/cpp_utils/errors.h"
#include "orv/testsupport/error_text.h"
#include "orv/userspace_drivers/drivers/vek/ts/ipinentry.h"
#include "orv/userspace_drivers/drivers/vek/ts/pidlutentry.h"

namespace {

using Orv::Testing::errorText;
using ::testing::ThrowsMessage;

// What every entry class shares through the serialisable base.
template <typename Entry> class SerilizeableEntryTest : public ::testing::Test {
protected:
    // Takes the entry by value, so packing touches only this copy. serialize() has to come first
    // for the returned words to reflect the fields.
    static std::vector<uint32_t> serialized(Entry entry)
    {
        entry.serialize();
        return entry.getSerializedData();
    }

    // Words that decode to something other than a cleared entry.
    static std::vector<uint32_t> loadedWords()
    {
        Entry entry;
        std::vector<uint32_t> words(entry.getSerializedData().size());
        for (std::size_t k = 0; k < words.size(); ++k) {
            // Word 0 becomes 0x01010101 and word 1 0x02020202, so words stored in the wrong order
            // would differ.
            words[k] = 0x01010101U * static_cast<uint32_t>(k + 1);
        }
        return words;
    }
};

using EntryClasses = ::testing::Types<Orv::Drivers::Vek::IpInEntry, Orv::Drivers::Vek::PidLutEntry>;
TYPED_TEST_SUITE(SerilizeableEntryTest, EntryClasses);

TYPED_TEST(SerilizeableEntryTest, WrongWordCountIsRefusedAndChangesNothing)
{
    TypeParam entry;
    entry.setSerializedData(this->loadedWords());
    const TypeParam before = entry;

    // For the two-word IpInEntry these counts are 0, 1 and 3: empty, one short and one too long.
    for (std::size_t count :
         {std::size_t{0}, entry.getSerializedData().size() - 1, entry.getSerializedData().size() + 1}) {
        EXPECT_THAT([&] { entry.setSerializedData(std::vector<uint32_t>(count, 0)); },
                    ThrowsMessage<Orv::CppUtil::ParsingError>(errorText(
                        "Generic parsing Error: Incorrect length of serialized data buffer",
                        "components/orv_userspace_drivers/include/orv/userspace_drivers/drivers_misc/serentry.h")))
            << count << " words";
        EXPECT_EQ(entry.getSerializedData(), this->loadedWords());
        EXPECT_TRUE(entry == before);
    }
}

TYPED_TEST(SerilizeableEntryTest, LoadingReplacesEveryFieldAndRoundTrips)
{
    TypeParam entry;
    entry.setSerializedData(this->loadedWords());
    // Without this check a load that did nothing would pass the round trip, because two default
    // entries are equal as well.
    EXPECT_FALSE(entry == TypeParam());

    TypeParam reloaded;
    reloaded.setSerializedData(this->serialized(entry));
    EXPECT_TRUE(reloaded == entry);
}

TYPED_TEST(SerilizeableEntryTest, CopiesAreIndependentValues)
{
    TypeParam original;
    TypeParam copy = original;
    // Only the copy is loaded; storage shared between the two would show up in the original.
    copy.setSerializedData(this->loadedWords());
    EXPECT_TRUE(original == TypeParam());
    EXPECT_EQ(this->serialized(original), this->serialized(TypeParam()));
}

TYPED_TEST(SerilizeableEntryTest, ClearRestoresTheDefaultEntry)
{
    TypeParam entry;
    entry.setSerializedData(this->loadedWords());
    entry.clear();
    EXPECT_TRUE(entry == TypeParam());
    EXPECT_EQ(this->serialized(entry), this->serialized(TypeParam()));
}

}  // namespace
