/*
 * Builds PID filters in different ways and checks what each lets through, asking about the whole
 * PID range and some numbers beyond it. A case carries a factory instead of a finished filter, so
 * both parameterised tests get a fresh filter made the same way. filterAfter makes such a factory
 * from constructor arguments and a change applied afterwards. The expected PIDs must be sorted,
 * because they are compared in order and searched by halving.
 */
#include "orv/ts_basics/pid_filter.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "orv/testsupport/case_name.h"

namespace {

using Orv::Ts::Misc::PidFilter;

// A PID has 13 bits, so PidCount is also the smallest number that is not a PID; some cases use it
// that way.
constexpr std::uint32_t PidCount = 8192;
constexpr std::uint32_t NullPid = 8191;

// Counting upwards keeps the result ascending whatever the order of blocked. With {0, 4095}
// blocked it has 8190 entries and starts at 1.
std::vector<std::uint32_t> allPidsExcept(const std::vector<std::uint32_t>& blocked)
{
    std::vector<std::uint32_t> pids;
    for (std::uint32_t pid = 0; pid < PidCount; ++pid) {
        if (std::find(blocked.begin(), blocked.end(), pid) == blocked.end()) {
            pids.push_back(pid);
        }
    }
    return pids;
}

struct FilterCase {
    const char* name;
    std::function<PidFilter()> make;
    std::vector<std::uint32_t> passing;  // ascending
};

class PidFilterTest : public ::testing::TestWithParam<FilterCase> {};

TEST_P(PidFilterTest, PassesExactlyTheExpectedPids)
{
    const FilterCase& c = GetParam();
    const PidFilter filter = c.make();

    EXPECT_EQ(filter.getPids(), c.passing);
    for (std::uint32_t pid = 0; pid < PidCount; ++pid) {
        const bool expected = std::binary_search(c.passing.begin(), c.passing.end(), pid);
        // ASSERT ends the test at the first wrong PID, where EXPECT could report thousands of
        // failures for one broken filter.
        ASSERT_EQ(filter.isPassed(pid), expected) << "PID " << pid;
    }
    EXPECT_EQ(filter.isEmpty(), c.passing.empty());
    EXPECT_EQ(filter.isAllPassed(), c.passing.size() == PidCount);
}

TEST_P(PidFilterTest, NeverPassesPidsBeyondTheField)
{
    const PidFilter filter = GetParam().make();

    // A filter that merely cut numbers to 13 bits would take 8192 for PID 0 and 9000 for PID 808.
    // The cases that pass everything would show that.
    for (const std::uint32_t pid : {PidCount, 9000u, std::numeric_limits<std::uint32_t>::max()}) {
        EXPECT_FALSE(filter.isPassed(pid)) << "PID " << pid;
    }
}

// Applies changes to a filter made by the given constructor call.
template <typename... Args> std::function<PidFilter()> filterAfter(std::function<void(PidFilter&)> change, Args... args)
{
    // Captures by copy because the factory outlives this call and runs once per test.
    return [=] {
        // With an empty args this still defines a default-constructed filter; an expanded empty
        // pack does not turn it into a function declaration.
        PidFilter filter(args...);
        change(filter);
        return filter;
    };
}

const std::function<void(PidFilter&)> noChange = [](PidFilter&) {};

// The first constructor flag blocks everything and the second drops the null PID, which makes a
// difference only while the first is false.
INSTANTIATE_TEST_SUITE_P(
    Flags, PidFilterTest,
    ::testing::Values(
        FilterCase{"DefaultPassesAll", [] { return PidFilter(); }, allPidsExcept({})},
        FilterCase{"PassAllButNull", filterAfter(noChange, false, true), allPidsExcept({NullPid})},
        FilterCase{"PassAllKeepingNull", filterAfter(noChange, false, false), allPidsExcept({})},
        FilterCase{"BlockAllIgnoresNullDrop", filterAfter(noChange, true, true), {}},
        FilterCase{"BlockAll", filterAfter(noChange, true, false), {}},
        FilterCase{"ListSkipsDuplicatesAndInvalid",
                   filterAfter(noChange, std::vector<std::uint32_t>{5, 5, 9000, 17}),
                   {5, 17}},
        FilterCase{"EmptyList", filterAfter(noChange, std::vector<std::uint32_t>{}), {}},
        // What a stream input does: start blocked, follow the CPU routes.
        FilterCase{"FollowsRoutes",
                   filterAfter(
                       [](PidFilter& f) {
                           // A default filter passes everything, so without this the result would
                           // be all PIDs except 256.
                           f.blockAll();
                           f.addPid(256);
                           f.addPid(257);
                           f.removePid(256);
                       }),
                   {257}},
        FilterCase{"AddBeyondFieldIgnored", filterAfter([](PidFilter& f) { f.addPid(PidCount); }, true, false), {}},
        FilterCase{"RemoveBeyondFieldIgnored", filterAfter([](PidFilter& f) { f.removePid(9000); }), allPidsExcept({})},
        FilterCase{"AddTwiceRemoveOnce",
                   filterAfter(
                       [](PidFilter& f) {
                           // The filter keeps membership, not a count: one removal undoes both
                           // additions.
                           f.addPid(100);
                           f.addPid(100);
                           f.removePid(100);
                       },
                       true, false),
                   {}},
        FilterCase{"ListsInOrder",
                   filterAfter(
                       [](PidFilter& f) {
                           // Added out of order, these become 0, 4000 and 8191. Removing 4000
                           // leaves the two ends, while 8192 and the absent PID 1 change nothing.
                           f.addPids({NullPid, 0, 4000, 4000});
                           f.removePids({4000, PidCount, 1});
                       },
                       true, false),
                   {0, NullPid}},
        FilterCase{"RemoveFromAll", filterAfter([](PidFilter& f) {
                       f.removePids({0, 4095});
                   }),
                   allPidsExcept({0, 4095})},
        FilterCase{"PassAllDroppingNull", filterAfter([](PidFilter& f) { f.passAll(true); }, true, false),
                   allPidsExcept({NullPid})},
        FilterCase{"PassAllAfterNullDrop", filterAfter([](PidFilter& f) { f.passAll(false); }, false, true),
                   allPidsExcept({})},
        FilterCase{"BlockAllAfterList",
                   filterAfter([](PidFilter& f) { f.blockAll(); }, std::vector<std::uint32_t>{1, 2}),
                   {}}),
    Orv::Testing::caseName);

}  // namespace
