#pragma once

#include <string>
#include <vector>

#include "orv/testsupport/temp_directory.h"

#include "figure_row.h"

namespace Bench {

// Figure 8: SIGTERM to the exit in three states that wait on a FIFO: a data
// FIFO without a reader, a TS file that is a FIFO without a writer, its input
// announced and routed, and a data FIFO whose reader stopped reading in the
// middle of the stream. Throws std::runtime_error when a state cannot be set up.
void exitFromFifoWaits(const std::string& tarquel, const Orv::Testing::TempDirectory& dir,
                       std::vector<FigureRow>& rows);

}  // namespace Bench
