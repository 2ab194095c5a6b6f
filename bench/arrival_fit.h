#pragma once

#include <vector>

namespace Bench {

// How closely records followed the timeline their PCRs set.
struct ArrivalFit {
    double ppm;    // long-run rate error: the slope of arrival over PCR time, less 1
    double p99Ns;  // 99th percentile of the distance from the fitted line
    double maxNs;
};

// Least-squares line of the arrival times over the PCR times of the same
// records (both in nanoseconds, at least two of them).
ArrivalFit fitArrivals(const std::vector<double>& pcrNs, const std::vector<double>& arrivalNs);

}  // namespace Bench
