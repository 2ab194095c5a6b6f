#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "figure_row.h"

namespace Bench {

// The latencies of a series of trials against a target for the worst of them:
// the p99 over 100 trials or more, the maximum over fewer. Every trial has a
// deadline; the series ends at the first one that does not end within it,
// since its process is killed then and the state it was in is lost. A
// series that ends short of its trials for another reason is incomplete.
class LatencySeries {
public:
    LatencySeries(uint32_t trials, double targetMs);

    // More trials to take: fewer than planned so far, and none missed its deadline.
    bool open() const { return !m_Missed && m_Milliseconds.size() < m_Trials; }
    size_t taken() const { return m_Milliseconds.size(); }

    // A trial's latency, or nothing when it did not end within the deadline.
    void take(const std::optional<double>& milliseconds, std::chrono::milliseconds deadline);
    // The same for a process's exit, whose status should be 0; the first
    // other status is remarked upon in the result.
    void takeExit(const std::optional<double>& milliseconds, int exitCode, std::chrono::milliseconds deadline);

    // The row of a finished series; what names the target's reason, if anything.
    FigureRow row(const std::string& figure, const std::string& what) const;

    // A time in the unit that suits it: "0.84 ms", "152.3 ms", "7.48 s".
    static std::string duration(double milliseconds);

private:
    bool usesP99() const;
    std::string statisticName() const;
    std::vector<double> sorted() const;
    double statistic() const;
    std::string value() const;
    std::string result() const;
    std::string completed() const;

    uint32_t m_Trials;
    double m_TargetMs;
    std::vector<double> m_Milliseconds;
    std::optional<std::chrono::milliseconds> m_Missed;
    std::string m_Remark;  // only the first
};

}  // namespace Bench
