#pragma once

#include <string>
#include <vector>

#include "orv/testsupport/temp_directory.h"

#include "figure_row.h"

namespace Bench {

// Figure 7, the route that changes under a playout: an input plays at
// maximum rate into a FIFO drained at full speed while the OUT_ROUTE of its
// PID's CPU route flips 200 times, each flip once tarquel has logged the
// last; the row counts the records of the PID that did not come. Throws
// std::runtime_error when the run cannot be set up.
void routeTogglesUnderPlayout(const std::string& tarquel, const Orv::Testing::TempDirectory& dir,
                              std::vector<FigureRow>& rows);

}  // namespace Bench
