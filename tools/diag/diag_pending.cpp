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
void reportTCPIPSettings(RunContext&, Report&) {}
void testNetworkInterfaceCount(RunContext&, Report&) {}
void reportNetworkCards(RunContext&, Report& r) { emptyOwnTable(r); }
void testSMTPBindings(RunContext&, Report&) {}
void writeDnsSections(RunContext&, Report&) {}
void writeWebApplicationRows(RunContext&, Report&) {}
void writeAuthenticationTests(RunContext&, Report&) {}
void writePostofficeStatusTests(RunContext&, Report&) {}
long countSmtpAccessEntries(const RunContext&) { return 0; }
int countAddressMaps(const RunContext&) { return 0; }
int checkSystemAddressMap(const RunContext&) { return 0; }

}  // namespace zv::diag
