/*
 * Fits a least-squares line through the mean point of both series, then sorts each record's
 * absolute distance from that line to read off the 99th percentile and the maximum.
 */
#include "arrival_fit.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace Bench {

namespace {

double mean(const std::vector<double>& values)
{
    double sum = 0;
    for (const double value : values) {
        sum += value;
    }
    return sum / static_cast<double>(values.size());
}

}  // namespace

ArrivalFit fitArrivals(const std::vector<double>& pcrNs, const std::vector<double>& arrivalNs)
{
    const size_t n = pcrNs.size();
    const double meanX = mean(pcrNs);
    const double meanY = mean(arrivalNs);
    double sxy = 0;
    double sxx = 0;
    for (size_t i = 0; i < n; ++i) {
        sxy += (pcrNs[i] - meanX) * (arrivalNs[i] - meanY);
        sxx += (pcrNs[i] - meanX) * (pcrNs[i] - meanX);
    }
    const double slope = sxy / sxx;
    std::vector<double> deviations;
    deviations.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        deviations.push_back(std::fabs(arrivalNs[i] - (meanY + slope * (pcrNs[i] - meanX))));
    }
    std::sort(deviations.begin(), deviations.end());
    // A slope of 1.00005 gives 50 ppm. With 1000 records the percentile is deviations[990]; the
    // index stays below n for every n from 1 on.
    return ArrivalFit{(slope - 1.0) * 1e6, deviations[n * 99 / 100], deviations.back()};
}

}  // namespace Bench
