#pragma once

#include <string>
#include <vector>

#include "orv/testsupport/temp_directory.h"

#include "figure_row.h"

namespace Bench {

// Figure 9: many streams at once. 200 streams waiting for the reader of a
// FIFO: their CPU time above an emulator with the same tables and no
// streams, SIGTERM to the exit, and a new input announced after all of
// theirs were cleared, to its log line; 256 streams paced by PCR at
// 4 Mbit/s into a regular file: the records delivered against the files'
// rate and against what the plain write() loop (plainWriter) delivers into a
// file beside theirs, and SIGTERM to the exit while they play. Throws
// std::runtime_error when a run cannot be set up.
void manyStreams(const std::string& tarquel, const std::string& plainWriter, const Orv::Testing::TempDirectory& dir,
                 std::vector<FigureRow>& rows);

}  // namespace Bench
