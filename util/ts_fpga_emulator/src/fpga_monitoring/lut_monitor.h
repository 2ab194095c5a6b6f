#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "orv/cpp_utils/assert_handler.h"
#include "orv/userspace_drivers/interfaces/imemif.h"

#include "fpga_monitoring/fpga_event_consumer.h"

namespace Orv::Utils {

// Watches one FPGA table and reports each change of its entries in use to the
// consumer, which must outlive it. Built on the main thread, then used only by
// the monitor thread, which is joined before the monitor dies; holds no lock.
class LutMonitor {
public:
    virtual ~LutMonitor() = default;

    LutMonitor(const LutMonitor&) = delete;
    LutMonitor& operator=(const LutMonitor&) = delete;

    // Takes a stable snapshot, sends its changes against the last one (removals
    // first) and keeps it. Once stop is set, a snapshot that has not settled is
    // given up and nothing is reported, so a table that never reads the same
    // twice cannot hold the monitor thread for good. Throws what the device,
    // the readers or the consumer throw; the last snapshot is then kept.
    virtual void checkForChanges(const std::atomic<bool>& stop) = 0;

protected:
    LutMonitor(std::shared_ptr<Orv::Drivers::IMemIf> devMem, IFPGAEventConsumer& consumer)
        : m_DevMem(std::move(devMem))
        , m_Consumer(consumer)
    {
        ORVEL_ASSERT(static_cast<bool>(m_DevMem));
    }

    // The table's flag bit (0 or 1) as read at the start of the snapshot, and
    // the entries in use in ascending table index.
    template <typename Entry> using Snapshot = std::pair<uint32_t, std::list<Entry>>;

    // The FPGA rewrites entries while they are read and the readers copy one
    // entry at a time: two equal reads bracketed by three equal flag bits are
    // the only proof that nothing visible changed meanwhile. Retries at once
    // until that holds; gives up (nullopt) once stop is set.
    template <typename Entry, typename ReadFlag, typename ReadTable>
    std::optional<Snapshot<Entry>> takeStableSnapshot(ReadFlag readFlag, ReadTable readTable, uint32_t size,
                                                      const std::atomic<bool>& stop) const
    {
        Orv::Drivers::IMemIf& mem = *m_DevMem;
        do {
            const bool flagBefore = readFlag(mem);
            std::list<Entry> first = readTable(mem, 0, size, false);
            const bool flagBetween = readFlag(mem);
            const std::list<Entry> second = readTable(mem, 0, size, false);
            const bool flagAfter = readFlag(mem);
            if (flagBefore == flagBetween && flagBetween == flagAfter && first == second) {
                return Snapshot<Entry>(flagBefore ? 1U : 0U, std::move(first));
            }
        } while (!stop);
        return std::nullopt;
    }

    // Reports and keeps a snapshot whose entries differ from the cached ones,
    // then tells the consumer that the check is complete. The copy is
    // replaced only after that, so an exception from the consumer leaves it
    // as it was.
    template <typename Entry, typename ReportChanges>
    void applySnapshot(Snapshot<Entry>& cached, std::optional<Snapshot<Entry>> snapshot, ReportChanges reportChanges)
    {
        if (!snapshot || snapshot->second == cached.second) {
            return;
        }
        reportChanges(*snapshot);
        m_Consumer.handleCheckComplete();
        cached = std::move(*snapshot);
    }

    // Calls onRemoved for each entry of before that after lacks, in list
    // order, then onAdded for each entry of after that before lacks. Equal
    // entries are one and reported once: one that comes or goes beside an
    // equal one that stays is not reported at all, so two equal ones that come
    // or go in one check must give one event too, or a consumer that counts
    // the events would keep a count that no later removal takes back. An
    // entry's equality key is ordered and equal exactly when the entries are,
    // so membership is a binary search in the other list's sorted keys: one
    // changed route in a full table then costs about what an unchanged table
    // does. Nothing keeps a table in ascending entry order, hence the sorting;
    // an unchanged entry of an unsorted table is still found.
    template <typename Entry, typename OnRemoved, typename OnAdded>
    static void forEachDifference(const std::list<Entry>& before, const std::list<Entry>& after, OnRemoved onRemoved,
                                  OnAdded onAdded)
    {
        const auto beforeKeys = keysOf(before);
        const auto afterKeys = keysOf(after);
        forEachMissing(before, beforeKeys, afterKeys, onRemoved);
        forEachMissing(after, afterKeys, beforeKeys, onAdded);
    }

    // Ownership of the event passes to the consumer with the call.
    void sendEvent(std::unique_ptr<FPGAMonEvent> event) { m_Consumer.handleEvent(std::move(event)); }

private:
    template <typename Entry> static std::vector<typename Entry::EqualityKey> keysOf(const std::list<Entry>& list)
    {
        std::vector<typename Entry::EqualityKey> keys;
        keys.reserve(list.size());
        for (const Entry& entry : list) {
            keys.push_back(entry.equalityKey());
        }
        return keys;
    }

    // Calls onMissing for each entry of list, in list order, whose key (keys,
    // in list order) is not among otherKeys, once per key. An entry equal to
    // the one at the same place of the other list needs no search: when one
    // entry of a table changed, that is nearly every entry.
    template <typename Entry, typename Key, typename OnMissing>
    static void forEachMissing(const std::list<Entry>& list, const std::vector<Key>& keys,
                               const std::vector<Key>& otherKeys, OnMissing onMissing)
    {
        std::vector<Key> sortedOtherKeys = otherKeys;
        std::sort(sortedOtherKeys.begin(), sortedOtherKeys.end());
        std::set<Key> reported;
        std::size_t place = 0;
        for (const Entry& entry : list) {
            const Key& key = keys[place];
            const bool inSamePlace = place < otherKeys.size() && otherKeys[place] == key;
            if (!inSamePlace && !std::binary_search(sortedOtherKeys.begin(), sortedOtherKeys.end(), key) &&
                reported.insert(key).second) {
                onMissing(entry);
            }
            ++place;
        }
    }

    std::shared_ptr<Orv::Drivers::IMemIf> m_DevMem;
    IFPGAEventConsumer& m_Consumer;
};

}  // namespace Orv::Utils
