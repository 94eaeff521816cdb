// Sections whose tests are not built yet: they keep their place in the
// report with an empty table.
#include "tools/diag/diag_tests.h"

namespace zv::diag {

namespace {
void emptyOwnTable(Report& r) {
  r.openTestTable();
  r.writeUsualHeaderRow();
  r.closeTestTable();
}
}  // namespace

void writeApplicationEnvironmentRows(RunContext&, Report&) {}
void writeWebApplicationRows(RunContext&, Report&) {}
void writeAuthenticationTests(RunContext&, Report&) {}
void writePostofficeStatusTests(RunContext&, Report&) {}

}  // namespace zv::diag
