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
void reportEventLogs(RunContext&, Report& r) { emptyOwnTable(r); }
void writeQueueStatusGraph(RunContext&, Report& r) { emptyOwnTable(r); }
void reportTCPIPSettings(RunContext&, Report&) {}
void testNetworkInterfaceCount(RunContext&, Report&) {}
void reportNetworkCards(RunContext&, Report& r) { emptyOwnTable(r); }
void writeSmtpConfigurationRows(RunContext&, Report&) {}
void writeSmtpAccessListRow(RunContext&, Report&) {}
void writeSmtpRelayRows(RunContext&, Report&) {}
void testSMTPBindings(RunContext&, Report&) {}
void writeSmtpOutboundRows(RunContext&, Report&) {}
void writeOutboundQueueStatus(RunContext&, Report& r) { emptyOwnTable(r); }
void writeDnsSections(RunContext&, Report&) {}
void writeReverseDnsBlacklistStatus(RunContext&, Report& r) { emptyOwnTable(r); }
void writeWebApplicationRows(RunContext&, Report&) {}
void writeAuthenticationTests(RunContext&, Report&) {}
void writePostofficeStatusTests(RunContext&, Report&) {}
int countAddressMaps(const RunContext&) { return 0; }
int checkSystemAddressMap(const RunContext&) { return 0; }

}  // namespace zv::diag
