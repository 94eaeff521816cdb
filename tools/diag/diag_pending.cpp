// Sections whose tests are not built yet: they keep their place in the
// report with no rows.
#include "tools/diag/diag_tests.h"

namespace zv::diag {

void writeApplicationEnvironmentRows(RunContext&, Report&) {}
void writeWebApplicationRows(RunContext&, Report&) {}

}  // namespace zv::diag
