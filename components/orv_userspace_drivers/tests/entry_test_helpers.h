#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "orv/drivers/driver_errors.h"
#include "orv/testsupport/error_text.h"

namespace Orv::Testing {

inline const std::string VekErrorPrefix = "Driver (user space) error: VEK Driver (user space) error: ";

// The words that an entry's fields serialize to; the entry is left as it was.
template <typename Entry> std::vector<uint32_t> serializedWords(Entry entry)
{
    entry.serialize();
    return entry.getSerializedData();
}

// The entry with these words loaded into it.
template <typename Entry> Entry loadedWith(Entry entry, const std::vector<uint32_t>& words)
{
    entry.setSerializedData(words);
    return entry;
}

// An action that must be refused with a VekDriverError of this message. A
// constructor case ignores the entry it is handed.
template <typename Entry> struct RefusalCase {
    const char* name;
    std::function<void(Entry&)> act;
    std::string message;
};

// Tries the refused action on `entry`, which must come out exactly as it went
// in: the fields that equality compares, the words it holds and the words its
// fields serialize to.
template <typename Entry>
void expectRefusedWithoutChange(Entry& entry, const RefusalCase<Entry>& refusal, const std::string& source)
{
    const Entry before = entry;
    EXPECT_THAT([&] { refusal.act(entry); }, ::testing::ThrowsMessage<Orv::Drivers::Vek::VekDriverError>(
                                                 errorText(VekErrorPrefix + refusal.message, source)));
    EXPECT_TRUE(entry == before);
    EXPECT_EQ(entry.getSerializedData(), before.getSerializedData());
    EXPECT_EQ(serializedWords(entry), serializedWords(before));
}

}  // namespace Orv::Testing
