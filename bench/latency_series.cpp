/*
 * Collects the latencies of trials and turns them into one table row. A finished trial is stored;
 * a missed one only sets the deadline it exceeded, which closes the series. The row's target,
 * value and verdict all ask usesP99 which statistic applies, so the name and the number shown
 * agree.
 */
#include "latency_series.h"

#include <algorithm>

namespace Bench {

namespace {

constexpr size_t TrialsForP99 = 100;

}  // namespace

LatencySeries::LatencySeries(uint32_t trials, double targetMs)
    : m_Trials(trials)
    , m_TargetMs(targetMs)
{
}

void LatencySeries::take(const std::optional<double>& milliseconds, std::chrono::milliseconds deadline)
{
    if (milliseconds) {
        m_Milliseconds.push_back(*milliseconds);
    } else {
        m_Missed = deadline;
    }
}

void LatencySeries::takeExit(const std::optional<double>& milliseconds, int exitCode,
                             std::chrono::milliseconds deadline)
{
    if (milliseconds && exitCode != 0 && m_Remark.empty()) {
        // Must run before take stores this trial: with four taken so far, this one is number 5.
        m_Remark = "exit status " + std::to_string(exitCode) + " in trial " + std::to_string(taken() + 1);
    }
    take(milliseconds, deadline);
}

FigureRow LatencySeries::row(const std::string& figure, const std::string& what) const
{
    std::string reference = "target " + statisticName() + " ≤ " + duration(m_TargetMs);
    if (!what.empty()) {
        reference += " (" + what + ")";
    }
    return {figure, value(), reference, result() + (m_Remark.empty() ? "" : ", " + m_Remark)};
}

std::string LatencySeries::duration(double milliseconds)
{
    if (milliseconds < 10) {
        return format("%.2f ms", milliseconds);
    }
    if (milliseconds < 1000) {
        return format("%.1f ms", milliseconds);
    }
    return format("%.2f s", milliseconds / 1000);
}

bool LatencySeries::usesP99() const
{
    // Both counts matter: a series planned for 200 trials that stopped after 60 is reported by its
    // maximum.
    return m_Trials >= TrialsForP99 && taken() >= TrialsForP99;
}

std::string LatencySeries::statisticName() const
{
    return usesP99() ? "p99" : "max";
}

std::vector<double> LatencySeries::sorted() const
{
    std::vector<double> milliseconds = m_Milliseconds;
    std::sort(milliseconds.begin(), milliseconds.end());
    return milliseconds;
}

// Of the trials taken, at least one.
double LatencySeries::statistic() const
{
    const std::vector<double> milliseconds = sorted();
    // For 200 trials this is index 198, the second largest; for exactly 100 it is index 99, the
    // maximum.
    return usesP99() ? milliseconds[milliseconds.size() * 99 / 100] : milliseconds.back();
}

std::string LatencySeries::value() const
{
    if (!m_Missed) {
        return taken() == 0 ? "no trial taken" : completed();
    }
    // The missed trial is not among those taken, hence the + 1 for its number.
    std::string text = "did not end within " + duration(static_cast<double>(m_Missed->count())) + " in trial " +
                       std::to_string(taken() + 1) + " of " + std::to_string(m_Trials);
    if (!m_Milliseconds.empty()) {
        text += "; the " + std::to_string(taken()) + " before: " + completed();
    }
    return text;
}

std::string LatencySeries::result() const
{
    // A missed deadline outweighs everything, however good the trials before it. The statistic is
    // reached only when all planned trials were taken.
    if (m_Missed) {
        return "MISSED";
    }
    if (taken() < m_Trials) {
        return "INCOMPLETE, " + std::to_string(taken()) + " of " + std::to_string(m_Trials) + " trials";
    }
    return statistic() <= m_TargetMs ? "met" : "MISSED";
}

// Of the trials taken, at least one.
std::string LatencySeries::completed() const
{
    // With an even count this picks the upper middle value: index 5 of 10.
    return "median " + duration(sorted()[taken() / 2]) + ", " + statisticName() + " " + duration(statistic()) + " of " +
           std::to_string(taken());
}

}  // namespace Bench
