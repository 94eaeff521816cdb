// Edge coverage for the fuzz driver. Built with ZV_FUZZ_COVERAGE, the code
// under test is compiled with -fsanitize-coverage=trace-pc: every basic
// block calls __sanitizer_cov_trace_pc, which marks the edge from the block
// before in a map. Without it the map stays empty and the driver only
// mutates its seeds.
#pragma once

#include <cstddef>

namespace zv::fuzz {

// Clears the marks of the input to come.
void ResetInputCoverage();
// How many edges the last input reached that no input reached before; they
// count as reached from now on.
size_t NewEdges();
// Edges reached by any input so far.
size_t EdgesSeen();

}  // namespace zv::fuzz
