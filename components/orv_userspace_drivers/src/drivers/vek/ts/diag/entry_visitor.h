#pragma once

#include <cstdint>
#include <list>

#include "orv/userspace_drivers/interfaces/imemif.h"

namespace Orv::Drivers::Vek {

// Walks `count` consecutive entries of a table from word `firstWord`: loads
// each into one entry object, reused for every index, with one vector read of
// its words, and hands visit(k, word, entry) the k-th entry and its first word.
// The caller has checked the range. Device and loader errors pass through.
template <typename Entry, typename Visit>
void visitEntries(Orv::Drivers::IMemIf& mem, uint32_t firstWord, uint32_t count, Visit&& visit)
{
    Entry entry;
    const auto wordsPerEntry = static_cast<uint32_t>(entry.getSerializedData().size());
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t word = firstWord + wordsPerEntry * k;
        entry.setSerializedData(mem.read32(word, wordsPerEntry));
        visit(k, word, static_cast<const Entry&>(entry));
    }
}

// The readers' walk: copies of the entries of the range that are in use, or of
// all of them, in ascending index.
template <typename Entry, typename InUse>
std::list<Entry> collectEntries(Orv::Drivers::IMemIf& mem, uint32_t firstWord, uint32_t count, bool all, InUse inUse)
{
    std::list<Entry> entries;
    visitEntries<Entry>(mem, firstWord, count, [&](uint32_t, uint32_t, const Entry& entry) {
        if (all || inUse(entry)) {
            entries.push_back(entry);
        }
    });
    return entries;
}

}  // namespace Orv::Drivers::Vek
