// The test routines that fill the report's sections (each writes rows into
// the report; those marked "own table" open and close their table).
#pragma once

#include <string>

#include "tools/diag/diag_report.h"
#include "tools/diag/diag_run.h"

namespace zv::diag {

// Configuration and data.
std::string operatingSystemName();
bool applicationDirectoryOnPath(const std::string& applicationDirectory);
int clusterMode(const RunContext& run);
int testResidentAntivirus(const RunContext& run);
void testServerEnvironment(RunContext& run, Report& r);
void writeDataStoreRows(RunContext& run, Report& r);
// The read/write/delete test's step lines into the open cell; 1 when all passed.
int testODBCStore(Report& r, const std::string& provider, uint32_t poolingMode, const std::string& connectionString);
int countAddressMaps(const RunContext& run);
int checkSystemAddressMap(const RunContext& run);

void writeApplicationEnvironmentRows(RunContext& run, Report& r);
void testServices(Report& r);
void reportEventLogs(RunContext& run, Report& r);         // own table
void writeQueueStatusGraph(RunContext& run, Report& r);   // own table
void reportTCPIPSettings(RunContext& run, Report& r);
void testNetworkInterfaceCount(RunContext& run, Report& r);
void reportNetworkCards(RunContext& run, Report& r);      // own table
void reportMTASettings(Report& r);
void writeSmtpConfigurationRows(RunContext& run, Report& r);
void writeSmtpAccessListRow(RunContext& run, Report& r);
void writeSmtpRelayRows(RunContext& run, Report& r);
void testSMTPBindings(RunContext& run, Report& r);
void writeSmtpOutboundRows(RunContext& run, Report& r);
void writeOutboundQueueStatus(RunContext& run, Report& r);  // own table
// Sections 15 to 17 into the open DNS table (the DNS rule).
void writeDnsSections(RunContext& run, Report& r);
void writeReverseDnsBlacklistStatus(RunContext& run, Report& r);  // own table
void writeWebApplicationRows(RunContext& run, Report& r);
void reportMTAFilters(Report& r);                                  // own table
void writeAuthenticationTests(RunContext& run, Report& r);         // own heading and table
void writePostofficeStatusTests(RunContext& run, Report& r);       // own heading and table

}  // namespace zv::diag
