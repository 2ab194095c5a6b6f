#pragma once

#include <string>
#include <vector>

#include "orv/testsupport/temp_directory.h"

#include "figure_row.h"

namespace Bench {

// Figure 7: how fast the table watch and the exit answer while an input
// plays, paced by PCR at 1 Mbit/s and 100 kbit/s and at maximum rate: the
// route of a new PID to its first record, an input announced with its route
// to its first record, SIGTERM to the exit. Throws std::runtime_error when a
// run cannot be set up.
void tableWatchUnderPlayout(const std::string& tarquel, const Orv::Testing::TempDirectory& dir,
                            std::vector<FigureRow>& rows);

}  // namespace Bench
